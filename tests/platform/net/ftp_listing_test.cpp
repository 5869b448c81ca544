#include "platform/net/ftp_listing.h"

#include <gtest/gtest.h>

namespace net {
namespace {

const rt::Date kToday = rt::Date::fromYmd(2026, 3, 10);

struct LineCase {
  const char* line;
  const char* name;
  int64_t size;
  rt::Date date;
  const char* time;
  const char* attributes;
};

TEST(FtpListing, ParsesUnixAndDosLines) {
  const LineCase cases[] = {
      {"-rw-r--r--   1 root     root         5120 Mar 09 06:44 Town.zip\r", "Town.zip", 5120,
       rt::Date::fromYmd(2026, 3, 9), "06:44:00", "A"},
      // a date after today belongs to last year
      {"-rw-r--r--   1 root root 7 Dec 14 23:05 Old.zip", "Old.zip", 7,
       rt::Date::fromYmd(2025, 12, 14), "23:05:00", "A"},
      {"-rw-r--r--   1 1000 1000 12 Jan  2  2019 a  b .zip", "a  b .zip", 12,
       rt::Date::fromYmd(2019, 1, 2), "00:00:00", "A"},
      {"drwxr-xr-x   2 owner group 4096 Mar  1 10:00 Vorna", "Vorna", 4096,
       rt::Date::fromYmd(2026, 3, 1), "10:00:00", "D"},
      // no group column, a symbolic link
      {"lrwxrwxrwx 1 ftp 9 Feb 28 08:15 Last.zip -> Town.zip", "Last.zip", 9,
       rt::Date::fromYmd(2026, 2, 28), "08:15:00", "A"},
      {"-rw-r--r-- 1 u g 3 Mar  1 10:00 ..\\x.zip", "..\\x.zip", 3, rt::Date::fromYmd(2026, 3, 1),
       "10:00:00", "A"},
      {"12-14-25  06:44PM                 5120 Town.zip", "Town.zip", 5120,
       rt::Date::fromYmd(2025, 12, 14), "18:44:00", "A"},
      {"01-02-99  12:05AM       <DIR>          Old Files", "Old Files", 0,
       rt::Date::fromYmd(1999, 1, 2), "00:05:00", "D"},
      {"03-01-2026  09:30               0 empty.zip", "empty.zip", 0, rt::Date::fromYmd(2026, 3, 1),
       "09:30:00", "A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto entry = parseListLine(c.line, kToday);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, c.name);
    EXPECT_EQ(entry->size, c.size);
    EXPECT_EQ(entry->date, c.date);
    EXPECT_EQ(entry->time, c.time);
    EXPECT_EQ(entry->attributes, c.attributes);
  }
}

TEST(FtpListing, IgnoresOtherLinesAndKeepsDotFolders) {
  for (const char* line :
       {"total 12", "", "garbage", "-rw-r--r-- 1 u g 99999999999999999999 Mar  1 10:00 x",
        "-rw-r--r-- 1 u g 5 Mar  1 10:00", "-rw-r--r-- 1 u g 5 Mar  1 10:00 ", "1-02-26 10:00 5 x",
        "01-02-26  10:00XM  5 x", "01-02-26  1:5  5 x", "-rw 1 u g 5 Mxx 1 10:00 x"})
    EXPECT_FALSE(parseListLine(line, kToday)) << line;
  int skipped = -1;
  const auto entries = parseListing(
      "total 2\r\ndrwxr-xr-x 2 u g 0 Mar  1 10:00 .\r\ndrwxr-xr-x 2 u g 0 Feb  2 09:00 ..\r\n"
      "-rw-r--r-- 1 u g 3 Mar  1 10:00 a.zip\r\n\r\nnot a listing line\r\n"
      "-rw-r--r-- 1 u g 4 Mar  1 10:00 b.zip",
      kToday, &skipped);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].name, ".");
  EXPECT_EQ(entries[1].name, "..");
  EXPECT_EQ(entries[1].attributes, "D");
  EXPECT_EQ(entries[1].time, "09:00:00");
  EXPECT_EQ(entries[2].name, "a.zip");
  EXPECT_EQ(entries[3].size, 4);
  EXPECT_EQ(skipped, 1);
}

// Lines a hostile server might send: long, or built to make a matcher backtrack. Each is
// read in one pass; a line over the bound is skipped and counted.
TEST(FtpListing, HostileLinesAreReadInOnePassOrSkipped) {
  const std::string longName(kMaxListLine - 60, 'n');
  const std::string fits = "-rw-r--r-- 1 u g 5 Mar  1 10:00 " + longName;
  ASSERT_LE(fits.size(), kMaxListLine);
  EXPECT_EQ(parseListLine(fits, kToday)->name, longName);

  const std::string huge = "-rw-r--r-- 1 u g 5 Mar  1 10:00 " + std::string(40000, 'x');
  const std::string manyBlanks = "-" + std::string(3000, ' ') + "1" + std::string(1000, ' ');
  std::string manyNumbers = "-rw-r--r--";
  for (int i = 0; i < 800; ++i) manyNumbers += " 1 Mar";
  int skipped = 0;
  const auto entries =
      parseListing(huge + "\n" + manyBlanks + "\n" + manyNumbers + "\n" + fits, kToday, &skipped);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, longName);
  EXPECT_EQ(skipped, 3);
}

// A folder may hold a name its listing gives in other letters, or on a line that could not be
// read.
TEST(FtpListing, ANameIsHeldInAnyLettersAndOnLinesThatCannotBeRead) {
  std::vector<std::string> unread;
  const auto entries = parseListing(
      "-rw-r--r-- 1 o g 5 Dec 14 06:44 MIDDLETON.ZIP.TMP\r\n"
      "-rw-r--r-- 1 o g 10 Dez 14 10:00 Middleton.zip.1.tmp\r\n"
      "total 2\r\n",
      kToday, nullptr, &unread);
  EXPECT_EQ(unread,
            std::vector<std::string>{"-rw-r--r-- 1 o g 10 Dez 14 10:00 Middleton.zip.1.tmp"});
  for (const char* held : {"Middleton.zip.tmp", "middleton.zip.1.TMP"})
    EXPECT_TRUE(mayHold(entries, unread, held)) << held;
  EXPECT_FALSE(mayHold(entries, unread, "Middleton.zip.2.tmp"));
}

// Names fold as a server that ignores letter case may fold them: every letter of Unicode
// (full folding, "ß" as "ss"), and on a server without UTF8 the code page's letters of names
// that are no UTF-8, read as the code page.
TEST(FtpListing, ANameIsHeldInOtherLettersOfAnyAlphabet) {
  struct Case {
    std::string listed;  // the server's bytes
    std::string name;
    bool utf8;
    bool held;
  } cases[] = {
      {"Z\u00dcRICH.ZIP.TMP", "Z\u00fcrich.zip.tmp", true, true},
      {"Z\u00dcRICH.ZIP.TMP", "Z\u00fcrich.zip.tmp", false, true},
      {"Z\xDCRICH.ZIP.TMP", "Z\xFCrich.zip.tmp", false, true},
      {"STRASSE.zip.tmp", "Stra\u00dfe.zip.tmp", true, true},
      {"\u041c\u0418\u0420.zip.tmp", "\u041c\u0438\u0440.zip.tmp", true, true},
      {"CAF\xC3\xA9.ZIP.TMP", "caf\xE3\xA9.zip.tmp", false, true},  // "CAFÃ©" and "cafã©"
      {"CAF\xC3\xA9.ZIP.TMP", "caf\xE3\xA9.zip.tmp", true, false},  // "CAFé" and "cafã©"
      {"Z\u00dcRICH.ZIP.TMP", "Zurich.zip.tmp", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listed + " " + c.name + (c.utf8 ? " UTF8" : ""));
    const std::string line = "-rw-r--r-- 1 o g 5 Dec 14 06:44 " + c.listed;
    EXPECT_EQ(mayHold(parseListing(line, kToday), {}, c.name, c.utf8), c.held);
    EXPECT_EQ(mayHold({}, {"?" + line}, c.name, c.utf8), c.held);  // a line not read
    EXPECT_EQ(namesFoldAlike(c.listed, c.name, c.utf8), c.held);
  }
  // Without knowing how the server writes names, both readings count.
  EXPECT_TRUE(mayHold(parseListing("-rw-r--r-- 1 o g 5 Dec 14 06:44 CAF\xC3\xA9.ZIP", kToday), {},
                      "caf\xE3\xA9.zip"));
}

}  // namespace
}  // namespace net
