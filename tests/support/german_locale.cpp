/*
 * Puts the calling thread into de_DE.UTF-8 while the object lives. The constructor first asks the
 * system for the installed locale; failing that, it builds the locale with localedef in a
 * temporary folder and loads it from there through LOCPATH, then switches the thread with
 * uselocale. The destructor switches back, frees the locale and removes any folder it made.
 * missing_ holds the reason whenever the German texts cannot be relied on.
 */
#include "tests/support/german_locale.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

extern char** environ;

namespace test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kName = "de_DE.UTF-8";

locale_t german() {
  return newlocale(LC_ALL_MASK, kName, static_cast<locale_t>(nullptr));
}

// Runs localedef to make the locale in folder; true when it did.
bool makeLocale(const fs::path& folder) {
  const std::string target = (folder / kName).string();
  const char* argv[] = {"localedef", "-i", "de_DE", "-f", "UTF-8", target.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "localedef", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
    return false;
  int status = 0;
  // True only when the child ran to a normal exit with status 0; a failed wait, a signal or a
  // nonzero exit all count as not made.
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// newlocale with LOCPATH pointing at folder, LOCPATH restored afterwards.
locale_t germanFrom(const fs::path& folder) {
  // setenv may invalidate the pointer getenv returned, so the old value is copied into saved_
  // before LOCPATH is overwritten.
  const char* old = std::getenv("LOCPATH");
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  setenv("LOCPATH", folder.c_str(), 1);
  locale_t made = german();
  if (saved)
    setenv("LOCPATH", saved->c_str(), 1);
  else
    unsetenv("LOCPATH");
  return made;
}

}  // namespace

GermanLocale::GermanLocale() {
  locale_ = german();
  if (!locale_) {
    std::string pattern = (fs::temp_directory_path() / "taxsync-locale-XXXXXX").string();
    if (mkdtemp(pattern.data())) {
      // made_ is set before localedef runs, so the destructor removes the folder even when making
      // or loading the locale fails.
      made_ = pattern;
      if (makeLocale(made_)) locale_ = germanFrom(made_);
    }
  }
  if (!locale_) {
    missing_ = std::string(kName) +
               " is not installed and localedef could not make it (install the packages "
               "locales and libc-l10n)";
    return;
  }
  // uselocale affects only this thread; previous_ keeps the thread's earlier locale for the
  // destructor.
  previous_ = uselocale(locale_);
  // The locale can load while its message catalogs are absent; strerror then still answers in
  // English, so the locale stays in force but missing_ reports it.
  if (std::string_view(strerror(ECONNRESET)) == "Connection reset by peer")
    missing_ = "the system's texts are not translated to German (install the package libc-l10n)";
}

GermanLocale::~GermanLocale() {
  if (locale_) {
    uselocale(previous_);
    freelocale(locale_);
  }
  std::error_code ignored;
  if (!made_.empty()) fs::remove_all(made_, ignored);
}

}  // namespace test
