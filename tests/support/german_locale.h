#pragma once
// While alive, the calling thread runs in the German UTF-8 locale (de_DE.UTF-8): the system's
// and the libraries' texts come in German, in UTF-8 ("zurückgesetzt"). Where the system lacks
// the locale it is made with localedef into a temporary folder.
//
//   test::GermanLocale german;
//   if (!german.missing().empty()) GTEST_SKIP() << german.missing();

#include <locale.h>

#include <filesystem>
#include <string>

namespace test {

class GermanLocale {
 public:
  GermanLocale();
  ~GermanLocale();
  GermanLocale(const GermanLocale&) = delete;
  GermanLocale& operator=(const GermanLocale&) = delete;

  // Why the locale is not in force; empty when it is.
  const std::string& missing() const { return missing_; }

 private:
  locale_t locale_ = nullptr;
  locale_t previous_ = nullptr;
  std::filesystem::path made_;  // the folder localedef wrote, if it ran
  std::string missing_;
};

}  // namespace test
