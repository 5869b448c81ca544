// Texts of the system and the libraries come in the locale's encoding and enter the program
// once, as its code page: under a German UTF-8 locale "zurückgesetzt", never "zurÃ¼ckgesetzt".

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/rt/code_page.h"
#include "platform/rt/error.h"
#include "platform/rt/error_handler.h"
#include "tests/support/german_locale.h"

namespace {

TEST(SystemText, AGermanUtf8LocalesTextsAreConvertedOnce) {
  test::GermanLocale german;
  if (!german.missing().empty()) GTEST_SKIP() << german.missing();
  struct Case {
    int code;
    const char* text;  // code page 1252
  };
  const Case cases[] = {
      {ECONNRESET,
       "Die Verbindung wurde vom Kommunikationspartner zur\xFC"
       "ckgesetzt"},
      {EINVAL, "Das Argument ist ung\xFCltig"},
      {ENOENT, "Datei oder Verzeichnis nicht gefunden"},
  };
  for (const Case& c : cases) EXPECT_EQ(rt::systemErrorText(c.code), c.text);

  errno = EINVAL;
  const rt::Error error = rt::osError(rt::EG_OPEN, "BASE", "FOpen", "x.dbf");
  EXPECT_EQ(error.description, "Das Argument ist ung\xFCltig");
  const std::string shown = rt::errorText(error);
  EXPECT_NE(shown.find("OS error: 22 (Das Argument ist ung\xFCltig)"), std::string::npos) << shown;
  EXPECT_EQ(shown.find('\xC3'), std::string::npos) << shown;  // no UTF-8 left in it

  EXPECT_EQ(rt::fromLocale("Gr\u00fc\u00dfe \u20ac \u041f"),
            "Gr\xFC\xDF"
            "e \x80 ?");
}

TEST(SystemText, TheCLocalesTextsPassAsTheyAre) {
  EXPECT_EQ(rt::systemErrorText(ECONNRESET), "Connection reset by peer");
  EXPECT_EQ(rt::fromLocale("plain"), "plain");
}

}  // namespace
