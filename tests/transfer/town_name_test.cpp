// The town name's one rule: what the archive's name may be on every office's machine.

#include "transfer/town_name.h"

#include <gtest/gtest.h>

namespace {

// Every refused name's description must hold its reason and also "Municipal Name", the setting to
// change.
TEST(TownName, NamesThatCannotNameTheArchiveSayWhy) {
  struct Case {
    const char* town;
    const char* said;  // part of the refusal
  };
  // Device names are refused in any case, with trailing spaces, with an extension, and with the
  // digit 0 as well as 1 to 9. A control character is shown as "?" in the quoted name.
  const Case refused[] = {
      {"", "is empty"},
      {"   ", "is empty"},
      {".", "cannot name"},
      {"..", "cannot name"},
      {"Tab\tTown", "\"Tab?Town\" holds a control character"},
      {"West*",
       "holds *, which Windows file names cannot hold: it names the town's archive file "
       "\"West*.zip\""},
      {"A/B", "holds /"},
      {"C:Town", "holds :"},
      {"x\\y", "holds \\"},
      {"?\xF3"
       "d?",
       "holds ?"},  // "Łódź" as an earlier version stored it
      {"Say \"Hi\"", "holds \""},
      {"a<b", "holds <"},
      {"a>b", "holds >"},
      {"a|b", "holds |"},
      {"CON", "a name Windows keeps for a device"},
      {"con", "a name Windows keeps for a device"},
      {"Nul.Town", "a name Windows keeps for a device"},
      {"PRN ", "a name Windows keeps for a device"},
      {"AUX", "a name Windows keeps for a device"},
      {"COM1", "a name Windows keeps for a device"},
      {"lpt9", "a name Windows keeps for a device"},
      {"COM0", "a name Windows keeps for a device"},
      {"lpt0.Town", "a name Windows keeps for a device"},
  };
  for (const Case& c : refused) {
    const rt::Result<> checked = transfer::checkTownName(c.town);
    ASSERT_FALSE(checked.ok()) << c.town;
    const std::string& problem = checked.error().description;
    EXPECT_NE(problem.find(c.said), std::string::npos) << c.town << ": " << problem;
    EXPECT_NE(problem.find("Municipal Name"), std::string::npos) << c.town;
  }
  // Inner dots, non-ASCII letters, a trailing space after an ordinary word, and words that only
  // begin like a device name all pass. Only an exact device name before any extension is refused,
  // so COM10 and COM00 are accepted.
  for (const char* town : {"Zab CO., INC.", "St. Mary's", "Town..x", "Z\xFCrich", "COM10",
                           "CONSOLE", "Connecticut", "LPT", "COM00", "Vorna Town "})
    EXPECT_TRUE(transfer::checkTownName(town).ok()) << town;
}

}  // namespace
