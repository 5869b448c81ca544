// Import into and export from the in-memory table server: delimited and SDF text files and DBF
// tables, the notifications around a transfer and the failures that end one.

#include <fcntl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/in_memory/array_server.h"
#include "platform/db/servers/db_server.h"
#include "platform/rt/error.h"
#include "platform/rt/error_handler.h"
#include "platform/rt/files.h"
#include "platform/rt/switches.h"
#include "tests/platform/db/array_server_fixture.h"
#include "tests/platform/rt/locale_guard.h"
#include "tests/support/peer_process.h"
#include "tests/support/temp_root.h"

namespace db {
namespace {

using namespace db::testing;
using Rows = std::vector<rt::Array>;

// Name C 5, Amount N 6.2, Day D 8, Paid L 1.
rt::ArrayRef fourColumns() {
  // The Amount column is width 6 with 2 decimals, so the widest value it can hold is "999.99".
  return rt::makeArray({rt::makeArray({"Name", "C", 5, 0}), rt::makeArray({"Amount", "N", 6, 2}),
                        rt::makeArray({"Day", "D", 8, 0}), rt::makeArray({"Paid", "L", 1, 0})});
}

rt::Array row(rt::Value name, rt::Value amount, rt::Value day, rt::Value paid) {
  return {std::move(name), std::move(amount), std::move(day), std::move(paid)};
}

// Exports write this day as 20150312.
const rt::Date kDay = rt::Date::fromYmd(2015, 3, 12);

class ArrayTransferTest : public ::testing::Test {
 protected:
  // The error box records the general code of each reported error and answers Abort every time, so
  // tests can check exactly which errors a transfer raised.
  void SetUp() override {
    root.drive('c');
    hideWas_ = rt::SetDeleted(false);
    rt::setErrorBox([this](const rt::ErrorPrompt& prompt) {
      errors.push_back(prompt.error.genCode);
      return rt::ErrorChoice::Abort;
    });
  }
  void TearDown() override {
    if (server) server->UnRegisterClient(&client);
    // The default error box is restored, and so is the hide switch.
    rt::setErrorBox({});
    rt::SetDeleted(hideWas_);
  }
  // Each call builds fresh copies of the given rows, so cases never share row objects.
  ArrayServer& make(const Rows& rows = {}, rt::ArrayRef structure = fourColumns()) {
    if (server) server->UnRegisterClient(&client);
    data = rt::makeArray();
    for (const rt::Array& r : rows) data->push_back(std::make_shared<rt::Array>(r));
    server = std::make_shared<ArrayServer>(structure, data);
    server->RegisterClient(&client);
    return *server;
  }
  // Writes a file on drive C: and gives its Windows name.
  std::string file(const std::string& name, const std::string& content) {
    root.write(root.drive('c') / name, content);
    return "C:\\" + name;
  }
  std::string contentOf(const std::string& name) { return test::readFile(root.drive('c') / name); }
  // This returns copies of the current rows, so they can be compared by value.
  Rows rows() const {
    Rows result;
    for (const rt::Value& r : *data) result.push_back(*r.array());
    return result;
  }

  test::TempRoot root;
  // The date format MM/DD/YYYY is the one that reads "03/12/2015" as kDay, and the '.' decimal
  // point appears in exported amounts such as " 12.50".
  rt::LocaleGuard locale{'.', ',', "MM/DD/YYYY"};
  rt::ArrayRef data;
  std::shared_ptr<ArrayServer> server;
  Client client;
  std::vector<int> errors;

 private:
  bool hideWas_ = false;
};

TEST_F(ArrayTransferTest, ExportsWriteEveryRowAsOneLine) {
  struct Case {
    const char* what;
    std::function<bool(ArrayServer&, const std::string&)> copy;
    std::string expected;
  };
  // Every field is padded or cut to its width: "toolongname" becomes "toolo". Amounts are
  // right-aligned with 2 decimals, and dates are written as YYYYMMDD. Logicals become T or F. Nil
  // gives blanks, even in the numeric and logical columns. SDF uses the same texts with no
  // delimiter, and every line ends with CR LF.
  const Case cases[] = {
      {"delimited", [](ArrayServer& s, const std::string& f) { return s.CopyDelimited(f); },
       "abc  , 12.50,20150312,T\r\ntoolo, -1.00,        ,F\r\n     ,      ,        , \r\n"},
      {"delimited by ;",
       [](ArrayServer& s, const std::string& f) { return s.CopyDelimited(f, ";"); },
       "abc  ; 12.50;20150312;T\r\ntoolo; -1.00;        ;F\r\n     ;      ;        ; \r\n"},
      {"SDF", [](ArrayServer& s, const std::string& f) { return s.CopySDF(f); },
       "abc   12.5020150312T\r\ntoolo -1.00        F\r\n                    \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Hiding is on, so row 2 is invisible to navigation once flagged, yet it is still exported.
    rt::SetDeleted(true);
    auto& s = make({row("abc", rt::Value(12.5, 2), kDay, true),
                    row("toolongname", -1, rt::Date(), false), row({}, {}, {}, {})});
    s.GoTo(2);
    s.Delete();  // flagged and hidden rows are written too
    s.GoTo(1);
    s.FieldPut("Name", "new");  // not yet in the row: not written
    client.take();
    // The old file is longer than the output, so a matching result proves the export replaces the
    // whole file.
    const std::string name = file("out.txt", std::string(200, 'x') + "\r\nold\r\n");
    EXPECT_TRUE(c.copy(s, name));
    EXPECT_EQ(contentOf("out.txt"), c.expected);
    // The export sends kMove and kReset and returns to row 1. The pending "new" in the buffer
    // survives it.
    EXPECT_EQ(client.take(), (Kinds{kMove, kReset}));
    EXPECT_EQ(s.RecNo(), 1);
    EXPECT_EQ(s.FieldGet("Name"), rt::Value("new"));
    EXPECT_EQ(errors, std::vector<int>{});
  }
}

// A file another program has open (a text it reads or writes, a table it packs) is never
// replaced: the export reports it and gives false. A folder that is not there is no error.
TEST_F(ArrayTransferTest, ExportNeverReplacesAFileAnotherProgramHolds) {
  // The lock wait is bounded at 100 ms so each held file fails quickly. The saved bound is
  // restored after the loop.
  const auto saved = SetLockWaitBound(std::chrono::milliseconds(100));
  auto& s = make({row("abc", 1, kDay, true)});
  // The table's bytes are captured here to prove later that the held table is left untouched.
  DbServer::DBCreate("C:\\held.dbf", std::vector<FieldInfo>{{"NAME", 'C', 5, 0}});
  const std::string table = contentOf("held.dbf");
  file("held.txt", "theirs\r\n");
  for (const char* held : {"held.txt", "held.dbf"}) {
    for (const char* mode : {"shared", "exclusive"}) {
      SCOPED_TRACE(std::string(held) + " " + mode);
      test::Peer other;
      // The peer is a separate process that holds the file open in the given sharing mode until it
      // goes out of scope.
      ASSERT_EQ(other.run("open " + (root.drive('c') / held).string() + " " + mode), "ok");
      const std::function<bool(const std::string&)> copies[] = {
          [&](const std::string& f) { return s.CopySDF(f); },
          [&](const std::string& f) { return s.CopyDelimited(f); }};
      for (const auto& copy : copies) {
        errors.clear();
        client.take();
        // Each export fails with EG_SHARED and sends only kReset, with no move request before it.
        // The file keeps its old content.
        EXPECT_FALSE(copy("C:\\" + std::string(held)));
        EXPECT_EQ(errors, std::vector<int>{rt::EG_SHARED});
        EXPECT_EQ(client.take(), Kinds{kReset});
        EXPECT_EQ(contentOf(held), held == std::string("held.dbf") ? table : "theirs\r\n");
      }
    }
  }
  SetLockWaitBound(saved);
  client.take();
  errors.clear();
  // The export returns true without creating the folder and sends no kReset.
  EXPECT_TRUE(s.CopySDF("C:\\missing\\out.txt"));
  EXPECT_FALSE(std::filesystem::exists(root.drive('c') / "missing"));
  EXPECT_EQ(client.take(), Kinds{});
  EXPECT_EQ(errors, std::vector<int>{});
}

// An import never reads a file that another program is writing: it waits within the lock
// wait bound and reads the whole file, or reports the file held and takes nothing.
TEST_F(ArrayTransferTest, ImportWaitsForTheWriterWithinTheBound) {
  const std::string name = file("in.txt", "a,1\r\nb,2\r\n");
  const std::string host = (root.drive('c') / "in.txt").string();
  test::Peer writer;
  // The peer keeps in.txt open exclusively for the first, bounded attempt.
  ASSERT_EQ(writer.run("open " + host + " exclusive"), "ok");
  const auto saved = SetLockWaitBound(std::chrono::milliseconds(100));
  auto& s = make();
  // The hold outlasts the 100 ms bound, so the import reports EG_SHARED and appends no rows.
  EXPECT_FALSE(s.AppendDelimited(name));
  EXPECT_EQ(errors, std::vector<int>{rt::EG_SHARED});
  EXPECT_EQ(s.RecCount(), 0);

  SetLockWaitBound(std::chrono::minutes(2));
  // After 150 ms this thread rewrites the file with three lines and has the peer close it, well
  // inside the two-minute bound.
  std::thread rest([&] {  // the writer finishes its file and closes it
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    root.write(root.drive('c') / "in.txt", "a,1\r\nb,2\r\nc,3\r\n");
    writer.run("close " + host);
  });
  errors.clear();
  EXPECT_TRUE(s.AppendDelimited(name));  // waits for the writer
  rest.join();
  SetLockWaitBound(saved);
  EXPECT_EQ(errors, std::vector<int>{});
  // Three rows, not two, show the import read the file after the writer closed it.
  EXPECT_EQ(s.RecCount(), 3);
}

TEST_F(ArrayTransferTest, AppendDelimitedSplitsTrimsAndConverts) {
  struct Case {
    const char* what;
    std::string content;
    std::string delimiter;
    Rows expected;
  };
  // Each field is trimmed, converted to its column type and padded to width 5. A short line leaves
  // later columns at their defaults, and an empty field between delimiters gives a blank date. CR,
  // LF and CR LF each end a line. Empty lines are skipped, and a last line without an end is kept.
  // Ctrl-Z ends the text even in mid-line. A 1024-character line is still accepted.
  const Case cases[] = {
      {"four fields", " abc , 12.5 ,03/12/2015, T\r\n", ",", {row("abc  ", 12.5, kDay, true)}},
      {"a short line keeps the empty row",
       "ab\r\nx, 7 \r\n",
       ",",
       {row("ab   ", 0, rt::Date(), false), row("x    ", 7, rt::Date(), false)}},
      {"own delimiter, empty fields", "abc;1;;y\r\n", ";", {row("abc  ", 1, rt::Date(), true)}},
      {"empty lines skipped, LF ends a line, last line without end",
       "\r\na,1\n\r\nb",
       ",",
       {row("a    ", 1, rt::Date(), false), row("b    ", 0, rt::Date(), false)}},
      {"CR alone ends a line too",
       "a,1\rb,2\r\rc",
       ",",
       {row("a    ", 1, rt::Date(), false), row("b    ", 2, rt::Date(), false),
        row("c    ", 0, rt::Date(), false)}},
      {"Ctrl-Z ends the text",
       "a,1\r\nb,2\x1A\r\nc,3\r\n",
       ",",
       {row("a    ", 1, rt::Date(), false), row("b    ", 2, rt::Date(), false)}},
      {"Ctrl-Z after the last line end", "a,1\r\n\x1A", ",", {row("a    ", 1, rt::Date(), false)}},
      {"a line of 1024 characters",
       std::string(1024, 'x') + "\r\n",
       ",",
       {row("xxxxx", 0, rt::Date(), false)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto& s = make();
    // The file is rewritten for every case, and each case gets its own empty server.
    EXPECT_TRUE(s.AppendDelimited(file("in.txt", c.content), c.delimiter));
    EXPECT_EQ(rows(), c.expected);
  }
}

TEST_F(ArrayTransferTest, AQuoteTurnsTheDelimiterToABarForTheRestOfTheFile) {
  auto& s =
      make({}, rt::makeArray({rt::makeArray({"A", "C", 5, 0}), rt::makeArray({"B", "C", 5, 0})}));
  // The first line yields "abc with its opening quote and def with its closing quote. On the
  // second line the comma stays inside A, and only the bar splits.
  EXPECT_TRUE(s.AppendDelimited(file("in.txt", "\"abc\",\"def\"\r\nx,y|z\r\n")));
  EXPECT_EQ(rows(), (Rows{{"\"abc ", "def\" "}, {"x,y  ", "z    "}}));
}

TEST_F(ArrayTransferTest, AppendSDFCutsFieldsAtTheirWidths) {
  struct Case {
    const char* what;
    std::string content;
    rt::Array expected;
  };
  // Fields are cut at widths 5, 6, 8 and 1. "abc   12.5003/12/99T" gives "abc  ", " 12.50",
  // "03/12/99" (read as 1999) and "T". Quotes are removed before cutting. Text that is not a
  // number, as "fgh" in the last case, gives 0.
  const Case cases[] = {
      {"a whole line", "abc   12.5003/12/99T\r\n",
       row("abc  ", 12.5, rt::Date::fromYmd(1999, 3, 12), true)},
      {"quotes removed first", "\"ab\"   1.00\r\n", row("ab   ", 1, rt::Date(), false)},
      {"a short line", "abc\r\n", row("abc  ", 0, rt::Date(), false)},
      {"blanks after a field", "abc        \r\n", row("abc  ", 0, rt::Date(), false)},
      {"odd widths read shifted", "abcdefgh\r\n", row("abcde", 0, rt::Date(), false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto& s = make();
    EXPECT_TRUE(s.AppendSDF(file("in.sdf", c.content)));
    EXPECT_EQ(rows(), Rows{c.expected});
  }
}

TEST_F(ArrayTransferTest, ImportStandsOnTheLastRowAppended) {
  auto& s = make();
  EXPECT_TRUE(s.AppendDelimited(file("in.txt", "a\r\nb\r\nc\r\n")));
  // The import sends kMove and then kReset, and stands on the last row appended.
  EXPECT_EQ(client.take(), (Kinds{kMove, kReset}));
  EXPECT_EQ(s.RecCount(), 3);
  EXPECT_EQ(s.RecNo(), 3);
  EXPECT_FALSE(s.BoF() || s.EoF() || s.Deleted());
  s.FieldPut("Name", "new");
  EXPECT_EQ(nameIn(data, 3), "new");  // the buffer is the row itself
}

TEST_F(ArrayTransferTest, NothingToImport) {
  struct Case {
    const char* what;
    std::function<bool(ArrayServer&)> import;
    Kinds sent;
  };
  const std::string empty = file("empty.txt", "");
  const std::string blankLines = file("blank.txt", "\r\n\r\n\n");
  // A missing or empty source, a value that is not a table, or a table server not in use each
  // return true with nothing sent. Only the file of blank lines sends kMove and kReset. In every
  // case the row count, the position and the pending "kept" stay.
  const Case cases[] = {
      {"missing text file", [](ArrayServer& s) { return s.AppendDelimited("C:\\nope.txt"); }, {}},
      {"empty text file", [&](ArrayServer& s) { return s.AppendDelimited(empty); }, {}},
      {"empty SDF file", [&](ArrayServer& s) { return s.AppendSDF(empty); }, {}},
      {"missing table", [](ArrayServer& s) { return s.AppendDB("C:\\nope.dbf"); }, {}},
      {"not a table", [](ArrayServer& s) { return s.AppendDB(rt::Value(5)); }, {}},
      {"a table server not in use",
       [](ArrayServer& s) { return s.AppendDB(rt::Value(std::make_shared<DbServer>("C:\\nope"))); },
       {}},
      {"only empty lines",
       [&](ArrayServer& s) { return s.AppendSDF(blankLines); },
       {kMove, kReset}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto& s = make({row("a", 1, kDay, false), row("b", 2, kDay, false)});
    s.GoTo(1);
    s.FieldPut("Name", "kept");
    client.take();
    EXPECT_TRUE(c.import(s));
    EXPECT_EQ(client.take(), c.sent);
    EXPECT_EQ(s.RecCount(), 2);
    EXPECT_EQ(s.RecNo(), 1);
    EXPECT_EQ(s.FieldGet("Name"), rt::Value("kept"));
  }
}

TEST_F(ArrayTransferTest, ABadLineEndsTheImportWithAnErrorAndKeepsTheRowsBeforeIt) {
  struct Case {
    const char* what;
    std::function<bool(ArrayServer&, const std::string&)> import;
    std::string content;
    int genCode;
  };
  const auto delimited = [](ArrayServer& s, const std::string& f) { return s.AppendDelimited(f); };
  // A fifth field for four columns gives EG_BOUND. A 1025-character line gives EG_LIMIT, where
  // 1024 characters were accepted earlier. So does an SDF line running 100000 characters with no
  // end. The line "c" after the bad one is never read.
  const Case cases[] = {
      {"more fields than columns", delimited, "a,1\r\nb,2,01/01/2020,T,extra\r\nc\r\n",
       rt::EG_BOUND},
      {"a delimited line over 1024 characters", delimited,
       "a\r\n" + std::string(1025, 'x') + "\r\nc\r\n", rt::EG_LIMIT},
      {"an SDF line over 1024 characters without an end",
       [](ArrayServer& s, const std::string& f) { return s.AppendSDF(f); },
       "a\r\n" + std::string(100000, 'x'), rt::EG_LIMIT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto& s = make({row("old", 0, kDay, false)});
    errors.clear();
    client.take();
    // The import returns false and stands on row 2, the last good row. The row "a" before the bad
    // line stays appended.
    EXPECT_FALSE(c.import(s, file("bad.txt", c.content)));
    EXPECT_EQ(errors, std::vector<int>{c.genCode});
    EXPECT_EQ(client.take(), (Kinds{kMove, kReset}));
    ASSERT_EQ(s.RecCount(), 2);
    EXPECT_EQ(nameIn(data, 1), "old");
    EXPECT_EQ(nameIn(data, 2), "a    ");
    EXPECT_EQ(s.RecNo(), 2);
    // A suspend count of zero shows the failing import undoes the suspension it made.
    EXPECT_EQ(s.suspendCount(), 0);
  }
}

TEST_F(ArrayTransferTest, ExportedDatesComeBackOnlyWhereTheDateFormatReadsEightDigits) {
  const std::pair<const char*, rt::Date> cases[] = {{"YYYY/MM/DD", kDay},
                                                    {"MM/DD/YYYY", rt::Date()}};
  // The export writes "20150312". That text reads back as kDay under YYYY/MM/DD but as a blank
  // date under MM/DD/YYYY, while the other fields survive the round trip in both cases.
  for (const auto& [format, expected] : cases) {
    SCOPED_TRACE(format);
    rt::LocaleGuard dates('.', ',', format);
    auto& s = make({row("a", 1, kDay, true)});
    const std::string name = file("dates.txt", "");
    ASSERT_TRUE(s.CopyDelimited(name));
    // The rows are appended to the same server, so row 0 is the original and row 1 the copy read
    // back.
    ASSERT_TRUE(s.AppendDelimited(name));
    EXPECT_EQ(rows().at(1), row("a    ", 1, expected, true));
  }
}

TEST_F(ArrayTransferTest, FieldTexts) {
  auto& s =
      make({}, rt::makeArray({rt::makeArray({"C", "C", 5, 0}), rt::makeArray({"N", "N", 6, 2}),
                              rt::makeArray({"D", "D", 8, 0}), rt::makeArray({"L", "L", 1, 0}),
                              rt::makeArray({"M", "M", 10, 0}), rt::makeArray({"X", "X", 3, 0})}));
  // Columns are numbered from 1. C is cut or padded to width 5. N is parsed, and text that is not
  // a number gives 0. D uses the date format. L is true for Y, y, T or t, and anything else is
  // false. M is kept as given. The unknown type X gives nil.
  const std::tuple<std::string, int, rt::Value> reads[] = {
      {"ab", 1, "ab   "}, {"abcdefg", 1, "abcde"}, {"3.25", 2, rt::Value(3.25, 2)},
      {"x", 2, 0},        {"03/12/2015", 3, kDay}, {"2015", 3, rt::Date()},
      {"Y", 4, true},     {"y", 4, true},          {"t", 4, true},
      {"T", 4, true},     {"N", 4, false},         {"F", 4, false},
      {"", 4, false},     {" x ", 5, " x "},       {"abc", 6, {}},
  };
  for (const auto& [text, field, value] : reads) {
    SCOPED_TRACE(text);
    EXPECT_EQ(s.String2Usual(text, field), value);
  }
  // N is right-aligned in width 6 with 2 decimals, and a value that does not fit, such as 1234567,
  // is written as asterisks. A blank date becomes 8 blanks. The unknown type passes the value
  // through unchanged, so 7 stays a number.
  const std::tuple<rt::Value, int, rt::Value> writes[] = {
      {"abcdefg", 1, "abcde"},
      {rt::Value(12.5, 2), 2, " 12.50"},
      {1234567, 2, "******"},
      {rt::Date(), 3, "        "},
      {false, 4, "F"},
      {"memo text", 5, "memo text"},
      {7, 6, 7},
  };
  for (const auto& [value, field, text] : writes) EXPECT_EQ(s.Usual2String(value, field), text);
  // A number given for a character column throws, and so does a column number past the six.
  EXPECT_THROW(s.Usual2String(5, 1), rt::RuntimeError);
  EXPECT_THROW(s.String2Usual("a", 7), rt::RuntimeError);
}

TEST_F(ArrayTransferTest, DbfRoundTripMatchesFieldsByName) {
  // The source has NAME, OTHER and AMOUNT, and the "gone" record is deleted.
  DbServer::DBCreate(
      "C:\\src.dbf",
      std::vector<FieldInfo>{{"NAME", 'C', 5, 0}, {"OTHER", 'C', 3, 0}, {"AMOUNT", 'N', 6, 2}});
  {
    DbServer src("C:\\src.dbf", false, false);
    for (const auto& [name, amount] : {std::pair{"abc", 12.5}, {"gone", 1.0}, {"def", 2.0}}) {
      src.Append();
      src.FieldPut("NAME", name);
      src.FieldPut("OTHER", "zz");
      src.FieldPut("AMOUNT", rt::Value(amount, 2));
      if (std::string(name) == "gone") src.Delete();
    }
    src.Commit();
  }
  rt::SetDeleted(true);  // the source's own navigation passes over its deleted record
  auto& s = make({row("old", 0, kDay, false)});
  client.take();
  EXPECT_TRUE(s.AppendDB("C:\\src"));
  EXPECT_EQ(client.take(), (Kinds{kMove, kReset}));
  // Columns are matched by name whatever the case. OTHER has no match and is dropped. Day and Paid
  // have no source field, so they stay nil.
  EXPECT_EQ(rows(), (Rows{row("old", 0, kDay, false), row("abc  ", 12.5, {}, {}),
                          row("def  ", 2, {}, {})}));
  EXPECT_EQ(s.RecNo(), 3);

  s.GoTo(1);
  s.Delete();  // flagged rows are copied too
  // The extension .dbf is added to "C:\out". The second CopyDB appends to the existing table, so
  // the table ends with 3 + 3 = 6 records.
  EXPECT_TRUE(s.CopyDB("C:\\out"));
  EXPECT_TRUE(std::filesystem::exists(root.drive('c') / "out.dbf"));  // as the others name it
  EXPECT_TRUE(s.CopyDB("C:\\out.dbf"));  // an existing table receives the rows again
  EXPECT_EQ(errors, std::vector<int>{});
  rt::SetDeleted(false);
  DbServer out("C:\\out.dbf", true, true);
  ASSERT_TRUE(out.Used());
  EXPECT_EQ(out.FCount(), 4);
  EXPECT_EQ(out.RecCount(), 6);
  std::vector<rt::Array> copied;
  for (out.GoTop(); !out.EoF(); out.Skip(1))
    copied.push_back(row(out.FieldGet("NAME"), out.FieldGet("AMOUNT"), out.FieldGet("DAY"),
                         out.FieldGet("PAID")));
  // Nil values become a blank date and false in the table. Index 5 is the third row of the second
  // copy.
  EXPECT_EQ(copied.at(0), row("old  ", 0, kDay, false));
  EXPECT_EQ(copied.at(1), row("abc  ", 12.5, rt::Date(), false));  // no value: left blank
  EXPECT_EQ(copied.at(5), row("def  ", 2, rt::Date(), false));
}

TEST_F(ArrayTransferTest, AServerPassedInIsReadToItsEndAndStaysOpen) {
  DbServer::DBCreate("C:\\src.dbf", std::vector<FieldInfo>{{"NAME", 'C', 5, 0}});
  auto src = std::make_shared<DbServer>("C:\\src.dbf", false, false);
  src->Append();
  src->FieldPut("NAME", "one");
  src->Commit();
  auto& s = make();
  // The passed server is read to its end and left open. CopyDB then appends the one row back into
  // it, giving 2 records.
  EXPECT_TRUE(s.AppendDB(rt::Value(src)));
  EXPECT_TRUE(src->Used());
  EXPECT_TRUE(src->EoF());
  EXPECT_TRUE(s.CopyDB(rt::Value(src)));
  EXPECT_EQ(src->RecCount(), 2);
  EXPECT_EQ(nameIn(data, 1), "one  ");
}

TEST_F(ArrayTransferTest, CopyDBToAServerNotInUseStopsAndSendsNothing) {
  auto& s = make({row("abc", 1, kDay, true)});
  auto closed = std::make_shared<DbServer>("C:\\nope");
  ASSERT_FALSE(closed->Used());
  client.take();
  // The copy returns true but writes nothing, sends nothing and reports nothing.
  EXPECT_TRUE(s.CopyDB(rt::Value(closed)));
  EXPECT_EQ(client.take(), Kinds{});
  EXPECT_EQ(errors, std::vector<int>{});
}

// A row that fails ends the copy with its batch: nothing of that batch is written, the
// caller's table is left without a batch, and other users append again at once.
TEST_F(ArrayTransferTest, CopyDBEndsItsBatchWhenARowFails) {
  // 12345678 cannot fit in Amount's width of 6, so row 2 fails with EG_DATAWIDTH.
  const Rows rows = {row("abc", 1, kDay, true), row("wide", 12345678, kDay, true),
                     row("def", 2, kDay, true)};
  DbServer::DBCreate("C:\\shared.dbf", *fourColumns());
  auto theirs = std::make_shared<DbServer>("C:\\shared.dbf", true, false);
  ASSERT_TRUE(theirs->Used());
  auto& s = make(rows);
  // A one-hour batch turn keeps all three rows in one batch, and the old turn is restored at the
  // end.
  const auto turn = SetBatchTurn(std::chrono::hours(1));  // the rows in one batch
  EXPECT_FALSE(s.CopyDB(rt::Value(theirs)));
  EXPECT_EQ(errors, std::vector<int>{rt::EG_DATAWIDTH});
  EXPECT_FALSE(theirs->InBatch());
  // Not even "abc" from before the failing row is written. With no batch left open, a second user
  // of the table can append at once.
  EXPECT_EQ(theirs->RecCount(), 0);
  DbServer other("C:\\shared.dbf", true, false);
  EXPECT_TRUE(other.Append());
  other.Close();
  theirs->Close();

  errors.clear();
  EXPECT_FALSE(s.CopyDB("C:\\own.dbf"));  // a table it opens itself gets no half row either
  EXPECT_EQ(errors, std::vector<int>{rt::EG_DATAWIDTH});
  DbServer own("C:\\own.dbf", true, true);
  EXPECT_EQ(own.RecCount(), 0);
  SetBatchTurn(turn);
}

TEST_F(ArrayTransferTest, ATableThatCannotBeCreatedIsAnError) {
  auto& s = make({row("abc", 1, kDay, true)});
  // The folder does not exist, so the table cannot be created. The copy returns false with
  // EG_CREATE, sends only kReset and leaves the rows and the suspend count as they were.
  EXPECT_FALSE(s.CopyDB("C:\\missing\\out.dbf"));
  EXPECT_EQ(errors, std::vector<int>{rt::EG_CREATE});
  EXPECT_EQ(client.take(), Kinds{kReset});
  EXPECT_EQ(s.RecCount(), 1);
  EXPECT_EQ(s.suspendCount(), 0);
}

}  // namespace
}  // namespace db
