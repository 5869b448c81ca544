// How a table server locates, opens and sets up its file: one table of open cases run over
// every table of the family's open, the defaults, sharing and driver of every table, and the
// cases of one table that show the rest.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "platform/rt/error.h"
#include "platform/rt/strings.h"
#include "tables/core/column_class.h"
#include "tables/roll/dave.h"
#include "tables/roll/exmpt.h"
#include "tests/tables/column_expect.h"
#include "tests/tables/table_cases.h"
#include "tests/tables/table_fixture.h"

namespace tables {
namespace {

enum class Orders { All, AllButFirst, None };

// One way of naming the file, run against every table in FamilyOpen. Its strings are resolved by
// expand() against the table's home folder and file name before the open or the comparison.
struct OpenCase {
  const char* name;
  const char* cDBF;     // nullptr: none; "@" stands for the table's folder, "%" for its file name,
                        // "^" for its file name in capitals
  const char* current;  // folder made current first, or nullptr
  const char* plainPath;    // expected cDBFPath; "@" as above
  const char* networkPath;  // expected cDBFPath of the network-aware open, when it differs
  const char* cName;        // expected; "%" and "^" as above
  Orders orders;
  bool opens = true;
};

const OpenCase kCases[] = {
    {"no name", nullptr, nullptr, "@", nullptr, "%", Orders::All},
    {"default in full", "@%", nullptr, "@", nullptr, "%", Orders::All},
    {"default in other case", "@^", nullptr, "@", nullptr, "^", Orders::All},
    {"other folder", "C:\\Copy\\%", nullptr, "C:\\Copy\\", nullptr, "%", Orders::None},
    {"folder only", "C:\\Copy\\", nullptr, "C:\\Copy\\", nullptr, "%", Orders::None},
    {"copy elsewhere", "C:\\Copy\\Mine.dbf", nullptr, "C:\\Copy\\", nullptr, "Mine.dbf",
     Orders::None},
    {"two backslashes", "\\\\srv\\share\\%", nullptr, "C:\\\\srv\\share\\", "\\\\srv\\share\\", "%",
     Orders::None},
    {"bare name", "%", "C:\\Work", "C:\\Work\\", nullptr, "%", Orders::All},
    {"empty name", "", "C:\\Work", "C:\\Work\\", nullptr, "%", Orders::All},
    {"first index missing", "C:\\Part\\%", nullptr, "C:\\Part\\", nullptr, "%",
     Orders::AllButFirst},
    {"failed open", "C:\\Nowhere\\%", nullptr, "C:\\Nowhere\\", nullptr, "%", Orders::None, false},
};

// Only a leading "@" and a single trailing "%" or "^" are replaced. For example, with folder
// "C:\Taxes\" and file "Dave.DBF", "@%" becomes "C:\Taxes\Dave.DBF", "@^" becomes
// "C:\Taxes\DAVE.DBF", and "C:\Copy\%" becomes "C:\Copy\Dave.DBF". Any other text is returned
// unchanged.
std::string expand(const char* text, const TableSchema& schema, const std::string& folder) {
  std::string out = text;
  if (out.starts_with('@')) out.replace(0, 1, folder);
  if (out.ends_with('%')) out.replace(out.size() - 1, 1, schema.fileName);
  if (out.ends_with('^')) out.replace(out.size() - 1, 1, rt::Upper(schema.fileName));
  return out;
}

// The case of the table whose columns, indexes and label a derived table takes.
const TableCase& bodyOf(const TableCase& table) {
  // A table without a base is its own body. A derived table is matched to its base by comparing
  // schema pointers.
  if (!table.schema->base) return table;
  for (const TableCase& c : TableCases())
    if (c.schema == table.schema->base) return c;
  // This records a non-fatal failure and returns the table itself, so the test carries on with the
  // derived row's zero counts.
  ADD_FAILURE() << table.schema->className << ": its base is not among the cases";
  return table;
}

// Parameterized over every row of TableCases(). FamilyOpen reuses its helpers on a narrower list.
class EveryTable : public TableFixture, public ::testing::WithParamInterface<TableCase> {
 protected:
  const TableCase& table() const { return GetParam(); }
  const TableSchema& schema() const { return *GetParam().schema; }
  const TableSchema& body() const { return *bodyOf(GetParam()).schema; }

  // Where its index files are listed: the program folder for a program-folder table.
  std::string indexFolder(const TableServer& server) const {
    // A program-folder table lists its index files in the work folder. Every other table lists
    // them beside the table file.
    return table().preInit == PreInitVariant::ProgramFolder ? rt::WorkDir()
                                                            : server.Members().cDBFPath;
  }

  // The label name comes from the body, so a derived table shows its base's class name. The
  // caption and description come from the table's own row, and the help context equals the
  // caption.
  void expectLabel(const TableServer& server) const {
    EXPECT_EQ(server.HyperLabel().NameSym().name(), body().className);
    EXPECT_EQ(server.HyperLabel().Caption(), table().caption);
    EXPECT_EQ(server.HyperLabel().Description(), table().description);
    EXPECT_EQ(server.HyperLabel().HelpContext(), table().caption);
  }

  // Every column bound, each to its class.
  void expectColumns(const TableServer& server) const {
    // The column count comes from the body's row, because a derived table's own row says 0.
    // DataField is 1-based, so field i is checked against the body's column i-1.
    ASSERT_EQ(server.FCount(), bodyOf(table()).columns);
    for (int i = 1; i <= server.FCount(); ++i) {
      const auto bound = server.DataField(i);
      ASSERT_TRUE(bound);
      EXPECT_EQ(bound->FieldSpec()->HyperLabel().HelpContext(),
                DescribeColumn(body(), body().columns[i - 1]).helpText);
    }
  }

  // An index file named after a table without index files; it must never be opened.
  void strayIndex(const std::string& folder) {
    // Builds an index file, named after the table file and keyed on its first column, for a table
    // that declares no indexes. The FamilyOpen cases then expect zero orders, so an open that
    // picked up this file would fail them.
    db::DbServer server(folder + std::string(schema().fileName), false);
    const std::string stray = rt::FileSpec(schema().fileName).FileName() + ".ntx";
    ASSERT_TRUE(server.CreateOrder(folder + stray, std::string(schema().columns[0].name)));
  }
};

// The tables that take a given name as the family does (the others have tests of their own).
std::vector<TableCase> familyOpenCases() {
  // Keeps the Plain and NetworkAware tables but drops the GivenName one. Of the 33 rows, this
  // leaves out the FileNameOnly, Derived and GivenName tables, so 30 remain.
  std::vector<TableCase> family;
  for (const TableCase& c : TableCases())
    if ((c.open == OpenVariant::Plain || c.open == OpenVariant::NetworkAware) &&
        c.preInit != PreInitVariant::GivenName)
      family.push_back(c);
  return family;
}

// A separate fixture class so that it can be instantiated over familyOpenCases() rather than every
// case.
class FamilyOpen : public EveryTable {};

// Where a given name leads, which index files open, the label and the columns bound.
TEST_P(FamilyOpen, LocatesOpensAndLabelsItsFile) {
  // Every folder the cases refer to is prepared before the loop. Each case then only moves the
  // current folder and opens.
  const std::string folder = home(schema());
  const bool network = table().open == OpenVariant::NetworkAware;
  make(schema(), folder, true);
  make(schema(), "C:\\Copy\\", false);
  make(schema(), "C:\\Copy\\", false, "Mine.dbf");
  make(schema(), "C:\\Work\\", true);
  make(schema(), network ? "\\\\srv\\share\\" : "C:\\\\srv\\share\\", false);
  make(schema(), "C:\\Part\\", true);
  if (schema().indexes.empty())
    strayIndex(folder);
  else
    std::filesystem::remove(rt::hostPath("C:\\Part\\" + std::string(schema().indexes[0].file)));
  // The table's own count is correct here, because derived tables are not in this suite.
  const int indexes = table().indexes;
  for (const OpenCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case resets the current folder, so a bare name never resolves against the folder left
    // by the previous case.
    enter(c.current ? c.current : "C:\\");
    // A null cDBF becomes an empty rt::Value, which is how an open without a file argument is
    // made.
    TableServer server(schema(),
                       c.cDBF ? rt::Value(expand(c.cDBF, schema(), folder)) : rt::Value());
    const char* path = network && c.networkPath ? c.networkPath : c.plainPath;
    EXPECT_EQ(server.Members().cDBFPath, expand(path, schema(), folder));
    EXPECT_EQ(server.Members().cName, expand(c.cName, schema(), folder));
    EXPECT_EQ(server.Status().empty(), c.opens) << server.Status().Caption();
    expectLabel(server);
    for (const IndexEntry& entry : server.IndexList()) EXPECT_EQ(entry.folder, indexFolder(server));

    // For example, a table with 5 indexes expects 5 orders for All, 4 for AllButFirst and 0 for
    // None or a failed open. std::max keeps AllButFirst at 0 for a table with no indexes.
    const int orders = !c.opens || c.orders == Orders::None ? 0
                       : c.orders == Orders::All            ? indexes
                                                            : std::max(indexes - 1, 0);
    EXPECT_EQ(server.OrderCount(), orders);
    // When any order opened, the first one opened is the controlling order.
    EXPECT_EQ(server.IndexOrd(), orders > 0 ? 1 : 0);
    if (orders > 0) {  // exactly, letter case included
      // Under All this is indexes[0]. Under AllButFirst it is indexes[1], because the deleted
      // first file leaves the second listed index in control.
      EXPECT_EQ(server.IndexKey(), keyOf(schema(), schema().indexes[indexes - orders]));
    }
    // A failed open binds no columns. The label was checked above because it is set even when the
    // open fails.
    if (!c.opens) {
      EXPECT_EQ(server.FCount(), 0);
      continue;
    }
    // The fixture turns the exclusive switch off, so a row with unset sharing opens shared.
    EXPECT_EQ(server.Shared(), table().shared.value_or(true));
    EXPECT_FALSE(server.ReadOnly());
    // No Dulex.ini has been written yet, so every table takes DBFNTX.
    EXPECT_EQ(server.Driver(), "DBFNTX");
    expectColumns(server);
  }
}

// Opened without arguments each table takes its own file with its sharing default, binds its
// columns and sets its label; the flags given override, the driver given does not, and a flag
// of the wrong type counts as not given.
TEST_P(EveryTable, DefaultsSharingAndDriver) {
  const std::string folder = home(schema());
  make(schema(), folder, true);
  const bool shared = table().shared.value_or(true);
  const int indexes = bodyOf(table()).indexes;
  // This is the driver expected once the settings name AXDBFNTX. A program-folder table stays on
  // DBFNTX whatever the settings say.
  const std::string driver =
      table().preInit == PreInitVariant::ProgramFolder ? "DBFNTX" : "AXDBFNTX";
  {
    TableServer server(schema());
    ASSERT_TRUE(server.Status().empty()) << server.Status().Caption();
    EXPECT_EQ(server.Members().cDBFPath, folder);
    EXPECT_EQ(server.Members().cName, table().fileName);
    EXPECT_EQ(server.Shared(), shared);
    EXPECT_FALSE(server.ReadOnly());
    EXPECT_EQ(server.Driver(), "DBFNTX");
    EXPECT_EQ(server.OrderCount(), indexes);
    EXPECT_EQ(server.IndexOrd(), indexes > 0 ? 1 : 0);
    expectLabel(server);
    expectColumns(server);
    const std::string first(body().columns[0].name);
    // Typed tables describe their first column with the caption and help text that DescribeColumn
    // derives from the schema.
    if (table().typed) {
      const ColumnClass described = DescribeColumn(body(), body().columns[0]);
      expectFieldInfo(server.GetFieldInfo(first), first.c_str(), described.caption.c_str(),
                      described.helpText.c_str());
    } else {
      EXPECT_THROW(server.GetFieldInfo(first), rt::RuntimeError);  // plain tables have none
    }
    // The first open holds the file exclusively, so a second open that asks for shared access must
    // fail.
    if (!shared) {
      TableServer second(schema(), rt::Value(), true);
      EXPECT_FALSE(second.Status().empty()) << "a second open of an exclusive table";
    }
  }
  // With the switch on, only a row that leaves sharing unset changes: it now opens exclusive.
  rt::SetExclusive(true);
  {
    TableServer server(schema());
    EXPECT_EQ(server.Shared(), table().shared.value_or(false));
  }
  rt::SetExclusive(false);
  {
    // The arguments are file, shared, read-only and driver. The sharing is inverted from the
    // default and read-only is set.
    TableServer server(schema(), rt::Value(), !shared, true, "AXDBFNTX");
    ASSERT_TRUE(server.Status().empty()) << server.Status().Caption();
    EXPECT_EQ(server.Shared(), !shared);
    EXPECT_TRUE(server.ReadOnly());
    EXPECT_EQ(server.Driver(), "DBFNTX");  // the driver argument has no effect
    EXPECT_EQ(server.Members().xDriver.string(), "DBFNTX");
    // When the row's default is shared, the first open was forced exclusive, so a default second
    // open fails. It binds no columns but still sets its label.
    TableServer second(schema());
    if (shared) {  // this one is exclusive
      EXPECT_FALSE(second.Status().empty());
      EXPECT_EQ(second.FCount(), 0);
      EXPECT_EQ(second.HyperLabel().Caption(), table().caption);
    }
  }
  // The TaxData driver in Dulex.ini only takes effect when it is exactly AXDBFNTX. The lowercase
  // form and the quoted form with a trailing space both fall back to DBFNTX.
  for (const auto& [configured, used] :
       {std::pair{"AXDBFNTX", driver}, std::pair{"axdbfntx", std::string("DBFNTX")},
        std::pair{"\"AXDBFNTX \"", std::string("DBFNTX")}}) {
    settings(kData, configured);
    // The integer 1 passed as the read-only flag has the wrong type, so it counts as not given and
    // the table opens writable.
    TableServer server(schema(), rt::Value(), rt::Value(), 1);
    ASSERT_TRUE(server.Status().empty()) << configured << ": " << server.Status().Caption();
    EXPECT_EQ(server.Driver(), used) << configured;
    EXPECT_FALSE(server.ReadOnly());
  }
  settings(kData, "AXDBFNTX");
  rt::SetExclusive(true);
  // The string "yes" passed as the shared flag counts as not given. The exclusive switch, which is
  // on here, then decides for rows that leave sharing unset.
  TableServer reader(schema(), rt::Value(), "yes", true);
  ASSERT_TRUE(reader.Status().empty()) << reader.Status().Caption();
  EXPECT_EQ(reader.Shared(), table().shared.value_or(false));
  EXPECT_TRUE(reader.ReadOnly());
  // Only for a table that is shared by default can a writer open alongside the read-only reader.
  // That writer uses the driver from the settings.
  if (reader.Shared()) {
    TableServer writer(schema());
    ASSERT_TRUE(writer.Status().empty()) << writer.Status().Caption();
    EXPECT_TRUE(writer.Shared());
    EXPECT_FALSE(writer.ReadOnly());
    EXPECT_EQ(writer.Driver(), driver);
  }
}

// Each instantiated test is named after its table's class name.
INSTANTIATE_TEST_SUITE_P(Tables, EveryTable, ::testing::ValuesIn(TableCases()),
                         [](const auto& info) { return CaseName(info); });
INSTANTIATE_TEST_SUITE_P(Tables, FamilyOpen, ::testing::ValuesIn(familyOpenCases()),
                         [](const auto& info) { return CaseName(info); });

class TableOpen : public TableFixture {};

// Three rows with BILL_NO 30, 10 and 20 go into both folders. Only the data folder gets index
// files, so the live table stands on 10, first in its controlling order. The copy has no orders
// and stands on record 1, which is 30.
TEST_F(TableOpen, StandsOnTheFirstRowOfTheControllingOrder) {
  make(kDaveSchema, kData, true, {}, "BILL_NO", {30, 10, 20});
  make(kDaveSchema, "C:\\Copy\\", false, {}, "BILL_NO", {30, 10, 20});
  DAVE live;
  EXPECT_EQ(live.FieldGet(rt::Value("BILL_NO")).integer(), 10);
  DAVE copy("C:\\Copy\\Dave.dbf");
  EXPECT_EQ(copy.FieldGet(rt::Value("BILL_NO")).integer(), 30);
}

// The table is made without index files, so even the default file named in full opens with no
// order and stands on the first record.
TEST_F(TableOpen, DefaultFileNamedInFullWithoutIndexFilesSetsNoOrder) {
  make(kDaveSchema, kData, false, {}, "BILL_NO", {30, 10});
  DAVE table("C:\\Taxes\\Dave.DBF");
  EXPECT_TRUE(table.Status().empty());
  EXPECT_EQ(table.IndexOrd(), 0);
  EXPECT_EQ(table.FieldGet(rt::Value("BILL_NO")).integer(), 30);
}

// Nothing has been created, so the open fails. The label still comes from the schema: the class
// name DAVE, with the caption as the help context.
TEST_F(TableOpen, FailedOpenBindsNothing) {
  DAVE table;
  EXPECT_FALSE(table.Status().empty());
  EXPECT_EQ(table.FCount(), 0);
  EXPECT_EQ(table.HyperLabel().NameSym().name(), "DAVE");
  EXPECT_EQ(table.HyperLabel().HelpContext(), "Dave");
}

// The file is created with every Exmpt column except EXMAMT, plus the first declared index. The
// open reports ColumnMismatch naming the missing column, yet it opens the index and binds the
// remaining columns.
TEST_F(TableOpen, MissingColumnsAreReportedAndTheRestBound) {
  std::vector<db::FieldInfo> fields;
  for (const ColumnDef& c : kExmptSchema.columns)
    if (c.name != "EXMAMT") fields.push_back({std::string(c.name), c.type, c.length, c.decimals});
  std::filesystem::create_directories(rt::hostPath(kData));
  db::DbServer::DBCreate(std::string(kData) + "Exmpt.dbf", fields);
  {
    db::DbServer server(std::string(kData) + "Exmpt.dbf", false);
    server.CreateOrder(std::string(kData) + "Exmkey.ntx", kExmptSchema.indexes[0].key);
  }
  EXMPT table;
  EXPECT_EQ(table.Status().NameSym().name(), "ColumnMismatch");
  EXPECT_NE(table.Status().Caption().find("EXMAMT"), std::string::npos);
  EXPECT_EQ(table.IndexOrd(), 1);
  for (int i = 1; i <= table.FCount(); ++i)
    EXPECT_EQ(table.DataField(i)->FieldSpec()->HyperLabel().HelpContext(),
              "Exmpt_" + table.FieldName(rt::Value(i)));
  // Column names are matched without regard to case. The stored character value comes back padded,
  // hence the Trim.
  table.Append();
  table.Put("oldkey", "K");
  EXPECT_EQ(rt::Trim(table.Get("OLDKEY").string()), "K");
}

// A listed index that is there but does not open is left out and named, with the reason.
TEST_F(TableOpen, IndexesThatDoNotOpenAreNamed) {
  // Ownnme.ntx is cut short to 100 bytes. Proploc.ntx gets a key expression naming SOUNDEX written
  // into it. Of Dave's 5 listed indexes, 3 open, and the two failures are reported in listing
  // order.
  make(kDaveSchema, kData, true);
  const std::filesystem::path folder = root.drive('c') / "Taxes";
  std::filesystem::resize_file(folder / "Ownnme.ntx", 100);
  {  // a key over a function the compiler lacks
    std::fstream ntx(folder / "Proploc.ntx", std::ios::in | std::ios::out | std::ios::binary);
    ntx.seekp(22);
    ntx.write("SOUNDEX(OWN1)", 14);
  }
  DAVE table;
  EXPECT_TRUE(table.Status().empty());
  EXPECT_EQ(table.OrderCount(), 3);
  ASSERT_EQ(table.IndexFailures().size(), 2u);
  EXPECT_TRUE(table.IndexFailures()[0].file.ends_with("Ownnme.ntx"));
  EXPECT_TRUE(table.IndexFailures()[1].file.ends_with("Proploc.ntx"));
  EXPECT_FALSE(table.IndexFailures()[0].reason.empty());
  EXPECT_NE(table.IndexFailures()[1].reason.find("SOUNDEX"), std::string::npos)
      << table.IndexFailures()[1].reason;
}

// Each call to FieldDesc builds new column objects that are distinct from each other and from the
// bound field specs, but the symbols are shared. IndexList lists Dave's 5 index files in the
// table's folder even though this copy was made without them.
TEST_F(TableOpen, FieldDescAndIndexListAreNewOnEveryRead) {
  make(kDaveSchema, "C:\\Copy\\", false);
  DAVE table("C:\\Copy\\Dave.dbf");
  const auto first = table.FieldDesc();
  const auto second = table.FieldDesc();
  ASSERT_EQ(first.size(), 30u);
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_NE(first[i].column, second[i].column);
    EXPECT_EQ(first[i].symbol, second[i].symbol);
    EXPECT_EQ(first[i].name, first[i].symbol.name());
  }
  EXPECT_NE(table.DataField(1)->FieldSpec(), first[0].column);
  const auto indexes = table.IndexList();
  ASSERT_EQ(indexes.size(), 5u);
  for (const IndexEntry& entry : indexes) EXPECT_EQ(entry.folder, "C:\\Copy\\");
  EXPECT_EQ(indexes[3].file, "Arlmkey.ntx");
  EXPECT_EQ(indexes[3].orders.at(0).tag, "ARLMKEY");
  EXPECT_EQ(indexes[3].orders.at(0).key, "SWIS+UPPER(SBLKEY)");
  EXPECT_TRUE(indexes[3].orders.at(0).flag1 && indexes[3].orders.at(0).flag2);
}

// Same-named files in two folders stay separate. Appending to the live table brings it to 2 rows
// and leaves the copy's 2 rows unchanged. The copy is opened exclusive and read-only.
TEST_F(TableOpen, TwoServersOnSameNamedFilesInTwoFolders) {
  make(kDaveSchema, kData, true, {}, "BILL_NO", {1});
  make(kDaveSchema, "C:\\Taxes\\Merge\\Tmp\\", false, "Dave.dbf", "BILL_NO", {2, 3});
  DAVE live;
  DAVE copy("C:\\Taxes\\Merge\\Tmp\\Dave.dbf", false, true);
  ASSERT_TRUE(live.Status().empty());
  ASSERT_TRUE(copy.Status().empty());
  EXPECT_EQ(copy.RecCount(), 2);
  live.Append();
  live.Put("bill_no", 4);
  live.Commit();
  EXPECT_EQ(live.RecCount(), 2);
  EXPECT_EQ(copy.RecCount(), 2);
  EXPECT_EQ(copy.Get("BILL_NO").integer(), 2);
  // Seek finds the appended value through the live table's controlling order.
  EXPECT_TRUE(live.Seek(rt::Value(4)));
}

// The second argument opens exclusive. Get and Put match names without regard to case, and Put
// returns the value it stored.
TEST_F(TableOpen, PlainPropertiesByName) {
  make(kDaveSchema, kData, true, {}, "BILL_NO", {5});
  DAVE table(rt::Value(), false);
  EXPECT_EQ(table.Get("bill_no").integer(), 5);
  EXPECT_EQ(table.Put("SWIS", "123456").string(), "123456");
  EXPECT_EQ(table.Get("Swis").string(), "123456");
  // An unknown column raises RuntimeError with EG_NOMETHOD. If nothing is thrown, ADD_FAILURE
  // records it.
  try {
    table.Get("NOSUCH");
    ADD_FAILURE() << "no error";
  } catch (const rt::RuntimeError& e) {
    EXPECT_EQ(e.error().genCode, rt::EG_NOMETHOD);
  }
}

}  // namespace
}  // namespace tables
