// Opening the reference, user and staging tables on real files: where each looks for its
// file and index, its sharing and driver, the orders its keys give, and each table's own
// departures (PROPCLAS's file-name-only open, AUTOPAY's given name and index named after its
// file, TAXUSER in the program folder, TMP in "Tmp\").

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/rt/dates.h"
#include "platform/rt/error.h"
#include "platform/rt/strings.h"
#include "tables/core/column_class.h"
#include "tables/reference/params.h"
#include "tables/reference/propclas.h"
#include "tables/reference/school.h"
#include "tables/reference/taxuser.h"
#include "tables/staging/autopay.h"
#include "tables/staging/libtmp.h"
#include "tables/staging/locnamefix.h"
#include "tables/staging/tarlm.h"
#include "tables/staging/tarlmyr.h"
#include "tables/staging/texmpt.h"
#include "tables/staging/tmp.h"
#include "tables/staging/ttaxes.h"
#include "tests/tables/column_expect.h"
#include "tests/tables/table_fixture.h"

namespace tables {
namespace {

using Row = std::vector<std::pair<const char*, rt::Value>>;

// All twelve schemas of the reference, user and staging folders. PROPCLAS and AUTOPAY appear here
// but not in the family list below, because their own tests cover their opens.
const TableSchema* const kAllTables[] = {
    &kSchoolSchema, &kPropclasSchema, &kParamsSchema,     &kTaxuserSchema,
    &kLibtmpSchema, &kTarlmSchema,    &kTarlmyrSchema,    &kTexmptSchema,
    &kTtaxesSchema, &kAutopaySchema,  &kLocnamefixSchema, &kTmpSchema,
};

// The tables whose file step is the family's, without a departure of their own.
const TableSchema* const kFamilyOpenTables[] = {
    &kSchoolSchema,  &kParamsSchema, &kTaxuserSchema, &kLibtmpSchema,     &kTarlmSchema,
    &kTarlmyrSchema, &kTexmptSchema, &kTtaxesSchema,  &kLocnamefixSchema, &kTmpSchema,
};

// The constructor makes the host folder for C:\Program and points TAXSYNC_WORKDIR at it.
// TaxuserStaysInTheProgramFolder relies on this when it expects rt::WorkDir() to equal kProgram.
class ReferenceStagingTables : public TableFixture {
 protected:
  // The Windows form of the folder the constructor creates. TAXUSER's default open and its index
  // are checked against it.
  static constexpr const char* kProgram = "C:\\Program\\";

  ReferenceStagingTables() {
    std::filesystem::create_directories(root.drive('c') / "Program");
    root.setEnv("TAXSYNC_WORKDIR", (root.drive('c') / "Program").string());
  }

  // The folder a table opens in without a file name.
  static std::string home(const TableSchema& schema) {
    // For TMP, kData plus the subfolder "Tmp\" gives "C:\Taxes\Tmp\", as
    // TmpOpensInTheDataFoldersTmpSubfolder expects. A table with an empty subfolder lands in kData
    // itself.
    if (schema.preInit == PreInitVariant::ProgramFolder) return rt::WorkDir();
    return std::string(kData) + std::string(schema.subfolder);
  }

  // Creates folder + fileName (default: the table's) with the table's index files and rows.
  // An index without a declared key is built on the old name.
  void makeTable(const TableSchema& schema, const std::string& folder, bool withIndexes,
                 const std::string& fileName = {}, const std::vector<Row>& rows = {}) {
    // Folders are given in Windows form and mapped to the host tree, so the same spelling can be
    // reused as the expected cDBFPath.
    std::filesystem::create_directories(rt::hostPath(folder));
    const std::string name = fileName.empty() ? std::string(schema.fileName) : fileName;
    test::CreateTableFiles(schema, folder, false, name);
    // The fresh file is reopened to build its indexes and add rows. The assertion stops the helper
    // before it writes through a server that failed to open.
    db::DbServer server(folder + name, false);
    ASSERT_TRUE(server.Status().empty()) << server.Status().Caption();
    for (const IndexDef& index : schema.indexes) {
      // With withIndexes false no declared index is built. An open of that copy should then find
      // zero orders.
      if (!withIndexes) break;
      // For AUTOPAY's default name, "200100020.dbf" gives "200100020.dbf.NTX", the file
      // AutopayTakesTheGivenNameAndNamesItsIndexAfterIt expects. LOCNAMEFIX's index has an empty
      // key, so it is built on UPPER(OLDNAME).
      const std::string file = index.namedAfterTable ? name + ".NTX" : std::string(index.file);
      ASSERT_TRUE(
          server.CreateOrder(folder + file, index.key.empty() ? "UPPER(OLDNAME)" : index.key));
    }
    // Each row is appended, filled column by column by name, and committed on its own. Rows
    // therefore sit in the file in the order given, which is the natural order when no index is
    // open.
    for (const Row& row : rows) {
      server.Append();
      for (const auto& [column, value] : row) server.FieldPut(rt::Value(column), value);
      server.Commit();
    }
    // Releases the file before any table under test opens it.
    server.Close();
  }
};

// All: every declared index of the table is expected to open. None: no order at all, as with
// copies made without index files.
enum class Orders { All, None };

// One way of naming the table at open, with the folder and file name each table should then
// report.
struct OpenCase {
  const char* name;
  const char* cDBF;       // nullptr: none; "@" stands for the table's folder, "%" for its file name
  const char* current;    // folder made current first, or nullptr
  const char* plainPath;  // expected cDBFPath; "@" as above
  const char* networkPath;  // expected cDBFPath of the network-aware open, when it differs
  const char* cName;        // expected; "%" as above
  Orders orders;
  // False marks an open that must leave a non-empty Status and no fields.
  bool opens = true;
};

// In "two backslashes", a plain open puts the current drive in front of the share path, giving
// "C:\\srv\share\". A network-aware open keeps "\\srv\share\" as given. "other folder" and "folder
// only" use C:\Copy\, which has no index files, so they expect no orders. "bare name" resolves in
// C:\Work, which has them.
const OpenCase kCases[] = {
    {"no name", nullptr, nullptr, "@", nullptr, "%", Orders::All},
    {"default in full", "@%", nullptr, "@", nullptr, "%", Orders::All},
    {"other folder", "C:\\Copy\\%", nullptr, "C:\\Copy\\", nullptr, "%", Orders::None},
    {"folder only", "C:\\Copy\\", nullptr, "C:\\Copy\\", nullptr, "%", Orders::None},
    {"two backslashes", "\\\\srv\\share\\%", nullptr, "C:\\\\srv\\share\\", "\\\\srv\\share\\", "%",
     Orders::None},
    {"bare name", "%", "C:\\Work", "C:\\Work\\", nullptr, "%", Orders::All},
    {"failed open", "C:\\Nowhere\\%", nullptr, "C:\\Nowhere\\", nullptr, "%", Orders::None, false},
};

// Replaces "@" only at the start and "%" only at the end. For School, "@%" becomes kData +
// "School.dbf" and "C:\Copy\%" becomes "C:\Copy\School.dbf". "C:\Copy\" has no "%" and stays a
// bare folder.
std::string expand(const char* text, const TableSchema& schema, const std::string& folder) {
  std::string out = text;
  if (out.starts_with('@')) out.replace(0, 1, folder);
  if (out.ends_with('%')) out.replace(out.size() - 1, 1, schema.fileName);
  return out;
}

// Every family table is opened once per case in kCases, each against its own set of copies made at
// the top of the loop.
TEST_F(ReferenceStagingTables, FamilyOpenCases) {
  for (const TableSchema* schema : kFamilyOpenTables) {
    const std::string folder = home(*schema);
    const bool network = schema->open == OpenVariant::NetworkAware;
    makeTable(*schema, folder, true);
    makeTable(*schema, "C:\\Copy\\", false);
    makeTable(*schema, "C:\\Work\\", true);
    // The share copy is made where this table's kind of open will look: at the UNC path for a
    // network-aware table, or under the C: drive for a plain one.
    makeTable(*schema, network ? "\\\\srv\\share\\" : "C:\\\\srv\\share\\", false);
    const int indexes = static_cast<int>(schema->indexes.size());
    for (const OpenCase& c : kCases) {
      SCOPED_TRACE(std::string(schema->className) + ": " + c.name);
      enter(c.current ? c.current : "C:\\");
      TableServer table(*schema, c.cDBF ? rt::Value(expand(c.cDBF, *schema, folder)) : rt::Value());
      // The network-aware path applies only when the case gives one. Otherwise both kinds of open
      // expect the same folder.
      const char* path = network && c.networkPath ? c.networkPath : c.plainPath;
      EXPECT_EQ(table.Members().cDBFPath, expand(path, *schema, folder));
      EXPECT_EQ(table.Members().cName, expand(c.cName, *schema, folder));
      EXPECT_EQ(table.Status().empty(), c.opens) << table.Status().Caption();
      // OrderCount must match the declared index count or zero. The active order is 1 exactly when
      // some order opened.
      const int orders = c.orders == Orders::All ? indexes : 0;
      EXPECT_EQ(table.OrderCount(), orders);
      EXPECT_EQ(table.IndexOrd(), orders > 0 ? 1 : 0);
      if (!c.opens) {
        EXPECT_EQ(table.FCount(), 0);
        continue;
      }
      EXPECT_EQ(table.FCount(), static_cast<int>(schema->columns.size()));
      // Each listed index sits beside the table, except TAXUSER's, which is declared in the work
      // folder.
      for (const IndexEntry& entry : table.IndexList())
        EXPECT_EQ(entry.folder,
                  schema == &kTaxuserSchema ? rt::WorkDir() : table.Members().cDBFPath);
    }
  }
}

// Without arguments each table opens its own file with its sharing default, binds its
// columns and sets its label; the flags given override, the driver given does not.
TEST_F(ReferenceStagingTables, DefaultsSharingAndDriver) {
  // The same schema goes through the default open, the exclusive switch, given flags and a
  // configured driver. Every setting changed is put back before the next schema.
  for (const TableSchema* schema : kAllTables) {
    SCOPED_TRACE(std::string(schema->className));
    const std::string folder = home(*schema);
    makeTable(*schema, folder, true);
    // A schema without its own sharing mode opens shared by default. Under the exclusive switch it
    // opens exclusive instead, while a schema with a mode keeps it.
    const bool shared = schema->sharedMode.value_or(true);
    {
      TableServer table(*schema);
      ASSERT_TRUE(table.Status().empty()) << table.Status().Caption();
      EXPECT_EQ(table.Members().cDBFPath, folder);
      EXPECT_EQ(table.Members().cName, schema->fileName);
      EXPECT_EQ(table.Shared(), shared);
      EXPECT_FALSE(table.ReadOnly());
      EXPECT_EQ(table.Driver(), "DBFNTX");
      EXPECT_EQ(table.IndexOrd(), schema->indexes.empty() ? 0 : 1);
      EXPECT_EQ(table.HyperLabel().NameSym().name(), schema->className);
      EXPECT_EQ(table.HyperLabel().Caption(), schema->caption);
      EXPECT_EQ(table.HyperLabel().HelpContext(), schema->caption);
      ASSERT_EQ(table.FCount(), static_cast<int>(schema->columns.size()));
      // DataField is 1-based and the schema's columns 0-based. Field i therefore takes its help
      // text from column i - 1.
      for (int i = 1; i <= table.FCount(); ++i)
        EXPECT_EQ(table.DataField(i)->FieldSpec()->HyperLabel().HelpContext(),
                  DescribeColumn(*schema, schema->columns[i - 1]).helpText);
      // Run while the first server is still open inside this block. An exclusive table must refuse
      // a second open.
      if (!shared) {
        TableServer second(*schema, rt::Value(), true);
        EXPECT_FALSE(second.Status().empty()) << "a second open of an exclusive table";
      }
    }
    // Only schemas whose sharedMode is unset follow the switch. The switch is cleared again before
    // the next block.
    rt::SetExclusive(true);
    {
      TableServer table(*schema);
      EXPECT_EQ(table.Shared(), schema->sharedMode.value_or(false));
    }
    rt::SetExclusive(false);
    {
      // Passes the opposite sharing, read-only, and a driver. The flags take effect, but the
      // driver stays DBFNTX.
      TableServer table(*schema, rt::Value(), !shared, true, "AXDBFNTX");
      ASSERT_TRUE(table.Status().empty()) << table.Status().Caption();
      EXPECT_EQ(table.Shared(), !shared);
      EXPECT_TRUE(table.ReadOnly());
      EXPECT_EQ(table.Driver(), "DBFNTX");
    }
    // The configured driver reaches every table except TAXUSER. Resetting it to DBFNTX keeps the
    // next schema's default-driver check valid.
    settings(kData, "AXDBFNTX");
    {
      TableServer table(*schema);
      EXPECT_EQ(table.Driver(), schema == &kTaxuserSchema ? "DBFNTX" : "AXDBFNTX");
    }
    settings(kData, "DBFNTX");
  }
}

// The first rows in the order of each declared key.
TEST_F(ReferenceStagingTables, KeysOrderTheRows) {
  // Rows are written out of order. The first declared index must return them in the expected
  // order, with probe naming the column read back.
  struct Case {
    const TableSchema& schema;
    std::vector<Row> rows;
    const char* probe;
    std::vector<std::string> expected;
  };
  // PROPCLAS's numeric key "Acode+0" sorts -5, 7, 100 by value. TAXUSER's key FLD1 has no UPPER,
  // so "Bob" sorts before "adam" by byte order. LIBTMP's "lKey + muni" orders A2, A3, B1, so its
  // MUNI values come out 2, 3, 1.
  const Case cases[] = {
      {kSchoolSchema,
       {{{"ACODE", "300"}}, {{"ACODE", "100"}}, {{"ACODE", "200"}}},
       "ACODE",
       {"100", "200", "300"}},
      {kPropclasSchema,
       {{{"ACODE", 100}}, {{"ACODE", -5}}, {{"ACODE", 7}}},
       "ACODE",
       {"-5", "7", "100"}},
      {kParamsSchema,
       {{{"DESCCODE", "B2"}}, {{"DESCCODE", "A1"}}, {{"DESCCODE", "B1"}}},
       "DESCCODE",
       {"A1", "B1", "B2"}},
      {kTaxuserSchema,
       {{{"FLD1", "zed"}}, {{"FLD1", "adam"}}, {{"FLD1", "Bob"}}},
       "FLD1",
       {"Bob", "adam", "zed"}},
      {kLibtmpSchema,
       {{{"LKEY", "B"}, {"MUNI", "1"}},
        {{"LKEY", "A"}, {"MUNI", "3"}},
        {{"LKEY", "A"}, {"MUNI", "2"}}},
       "MUNI",
       {"2", "3", "1"}},
      {kAutopaySchema, {{{"BTH", "3"}}, {{"BTH", "1"}}, {{"BTH", "2"}}}, "BTH", {"1", "2", "3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.schema.className));
    makeTable(c.schema, home(c.schema), true, {}, c.rows);
    TableServer table(c.schema, rt::Value(), false);
    ASSERT_TRUE(table.Status().empty()) << table.Status().Caption();
    std::vector<std::string> seen;
    // Walks from the first row of the active order until EoF.
    for (; !table.EoF(); table.Skip()) {
      const rt::Value value = table.Get(c.probe);
      // Character values are trimmed of their column padding. Numeric ones are compared as
      // integers.
      seen.push_back(value.isString() ? rt::AllTrim(value.string())
                                      : std::to_string(value.integer()));
    }
    EXPECT_EQ(seen, c.expected);
  }
}

// A file name given to PROPCLAS only names the file: the table and its index are always
// the data folder's.
TEST_F(ReferenceStagingTables, PropclasOpensTheGivenNameInTheDataFolder) {
  // The data folder holds Propclas.dbf with its index (rows 2, 1) and an unindexed Other.dbf (rows
  // 9, 8). C:\Work holds an indexed, empty Other.dbf. The row count shows which Other.dbf opened.
  makeTable(kPropclasSchema, kData, true, {}, {{{"ACODE", 2}}, {{"ACODE", 1}}});
  makeTable(kPropclasSchema, kData, false, "Other.dbf", {{{"ACODE", 9}}, {{"ACODE", 8}}});
  makeTable(kPropclasSchema, "C:\\Work\\", true, "Other.dbf");
  // A bare name would find C:\Work's copy if it were resolved against the current folder.
  enter("C:\\Work");
  {
    PROPCLAS table;
    EXPECT_TRUE(table.Status().empty());
    EXPECT_EQ(table.IndexOrd(), 1);
    EXPECT_EQ(table.Get("ACODE").integer(), 1);
  }
  // A full path to another folder, a bare name and a drive-relative name all open
  // C:\Taxes\Other.dbf with its two rows. cName keeps the text exactly as given.
  for (const char* given : {"C:\\Elsewhere\\Other.dbf", "Other.dbf", "D:Other.dbf"}) {
    SCOPED_TRACE(given);
    PROPCLAS table(given);
    EXPECT_TRUE(table.Status().empty()) << table.Status().Caption();
    EXPECT_EQ(table.Members().cName, given);
    EXPECT_EQ(table.Members().cDBFPath, kData);
    EXPECT_EQ(rt::windowsPath(table.FileName()), "C:\\Taxes\\Other.dbf");
    EXPECT_EQ(table.RecCount(), 2);
    EXPECT_EQ(table.IndexOrd(), 1);  // the data folder's Classcde.ntx, keyed on another table
  }
  {
    // A non-string argument falls back to the default file name and opens normally.
    PROPCLAS table(1);  // not a name
    EXPECT_EQ(table.Members().cName, "Propclas.dbf");
    EXPECT_TRUE(table.Status().empty());
  }
  {
    // An empty string is kept as the name, and the open fails with no fields.
    PROPCLAS table("");
    EXPECT_EQ(table.Members().cName, "");
    EXPECT_FALSE(table.Status().empty());
    EXPECT_EQ(table.FCount(), 0);
  }
  // Without Classcde.ntx the table opens unordered. The first appended row, ACODE 2, comes first.
  std::filesystem::remove(rt::hostPath("C:\\Taxes\\Classcde.ntx"));
  PROPCLAS unindexed;
  EXPECT_TRUE(unindexed.Status().empty());
  EXPECT_EQ(unindexed.OrderCount(), 0);
  EXPECT_EQ(unindexed.Get("ACODE").integer(), 2);
}

TEST_F(ReferenceStagingTables, AutopayTakesTheGivenNameAndNamesItsIndexAfterIt) {
  makeTable(kAutopaySchema, kData, true);
  makeTable(kAutopaySchema, kData, true, "May.dbf");
  makeTable(kAutopaySchema, "C:\\Work\\", true, "May.dbf");
  makeTable(kAutopaySchema, "C:\\Work\\", false, "June.dbf");
  {
    AUTOPAY table;
    EXPECT_TRUE(table.Status().empty());
    EXPECT_EQ(table.IndexOrd(), 1);
    // The default open lists one index file named after the file, with the file name as tag and
    // Bth as key.
    const auto indexes = table.IndexList();
    ASSERT_EQ(indexes.size(), 1u);
    EXPECT_EQ(indexes[0].file, "200100020.dbf.NTX");
    EXPECT_EQ(indexes[0].folder, kData);
    EXPECT_EQ(indexes[0].orders.at(0).tag, "200100020.dbf");
    EXPECT_EQ(indexes[0].orders.at(0).key, "Bth");
  }
  struct Case {
    const char* cDBF;
    const char* current;
    const char* path;
    const char* cName;
    int orders;
  };
  // The index is named after whatever file opens, so an order exists only where that copy was made
  // with one. June.dbf in C:\Work and the share's May.dbf have none, giving 0. A full path into
  // the data folder reports kData with a bare cName.
  const Case cases[] = {
      {"May.dbf", "C:\\Taxes", kData, "May.dbf", 1},  // the data folder's own: same file
      {"May.dbf", "C:\\Work", "C:\\Work\\", "May.dbf", 1},
      {"June.dbf", "C:\\Work", "C:\\Work\\", "June.dbf", 0},
      {"", "C:\\Taxes", kData, "200100020.dbf", 1},  // empty: the default name, bare
      {"C:\\Taxes\\200100020.dbf", "C:\\", kData, "200100020.dbf", 1},
      {"\\\\srv\\share\\May.dbf", "C:\\", "\\\\srv\\share\\", "May.dbf", 0},
  };
  // The share copy is made without an index, so the UNC case expects no order while keeping the
  // UNC path.
  makeTable(kAutopaySchema, "\\\\srv\\share\\", false, "May.dbf");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cDBF) + " in " + c.current);
    enter(c.current);
    AUTOPAY table(c.cDBF);
    EXPECT_TRUE(table.Status().empty()) << table.Status().Caption();
    EXPECT_EQ(table.Members().cDBFPath, c.path);
    EXPECT_EQ(table.Members().cName, c.cName);
    EXPECT_EQ(table.IndexOrd(), c.orders);
    // The listed index file is cName + ".NTX" in the table's own folder, whether or not that file
    // exists.
    EXPECT_EQ(table.IndexList().at(0).file, std::string(c.cName) + ".NTX");
    EXPECT_EQ(table.IndexList().at(0).folder, c.path);
  }
  rt::SetExclusive(true);  // AUTOPAY's own default, shared, wins over the switch
  AUTOPAY table;
  EXPECT_TRUE(table.Shared());
}

TEST_F(ReferenceStagingTables, TaxuserStaysInTheProgramFolder) {
  // The data folder and driver are reconfigured, but rt::WorkDir() still points at the program
  // folder set by the fixture.
  settings("C:\\Taxes\\", "AXDBFNTX");
  EXPECT_EQ(rt::WorkDir(), kProgram);
  // Each copy holds different rows, so the first row read shows which file opened.
  makeTable(kTaxuserSchema, kProgram, true, {}, {{{"FLD1", "B"}}, {{"FLD1", "A"}}});
  makeTable(kTaxuserSchema, kData, true, {}, {{{"FLD1", "data"}}});
  makeTable(kTaxuserSchema, "C:\\Users\\", true, {}, {{{"FLD1", "other"}}});
  {
    // Both the given and the configured AXDBFNTX are ignored. The program folder's copy opens, and
    // its FLD1 index puts "A" first.
    TAXUSER table(rt::Value(), rt::Value(), rt::Value(), "AXDBFNTX");
    ASSERT_TRUE(table.Status().empty());
    EXPECT_EQ(table.Driver(), "DBFNTX");
    EXPECT_EQ(table.Members().cDBFPath, kProgram);
    EXPECT_EQ(table.IndexOrd(), 1);
    EXPECT_EQ(rt::Trim(table.Get("FLD1").string()), "A");
  }
  TAXUSER other("C:\\Users\\taxuser.dbf");
  EXPECT_EQ(other.Members().cDBFPath, "C:\\Users\\");
  EXPECT_EQ(other.IndexOrd(), 1);
  EXPECT_EQ(rt::Trim(other.Get("FLD1").string()), "other");
  EXPECT_EQ(other.IndexList().at(0).folder, kProgram);  // listed, but the table's folder is used
}

TEST_F(ReferenceStagingTables, TmpOpensInTheDataFoldersTmpSubfolder) {
  // The only copy is under Merge\Tmp. TMP looks in kData plus "Tmp\", so this open must fail.
  makeTable(kTmpSchema, "C:\\Taxes\\Merge\\Tmp\\", false);
  {
    TMP table;
    EXPECT_FALSE(table.Status().empty());  // not the merge's work folder
    EXPECT_EQ(table.Members().cDBFPath, "C:\\Taxes\\Tmp\\");
    EXPECT_EQ(table.FCount(), 0);
  }
  makeTable(kTmpSchema, "C:\\Taxes\\Tmp\\", false, {}, {{{"FLD", "first"}}});
  TMP table;
  ASSERT_TRUE(table.Status().empty());
  EXPECT_EQ(rt::windowsPath(table.FileName()), "C:\\Taxes\\Tmp\\TMP.DBF");
  // FLD is a 40-wide character column, so the typed accessor returns padded text.
  EXPECT_EQ(rt::Trim(table.FLD()), "first");
}

// Typed column properties of TARLM, AUTOPAY and TMP.
static_assert(std::is_same_v<decltype(std::declval<TARLM&>().TOTAL()), double>);
// Each accessor's return type follows its column: 'C' columns such as AUTOPAY's 10-wide TOTAL_TAX
// give std::string and 'D' columns give rt::Date. TARLM's TOTAL, numeric with no decimals, gives
// double, while SCH_DIST and BILL_NO give int32_t.
static_assert(std::is_same_v<decltype(std::declval<TARLM&>().ACRES()), double>);
static_assert(std::is_same_v<decltype(std::declval<TARLM&>().SCH_DIST()), int32_t>);
static_assert(std::is_same_v<decltype(std::declval<TARLM&>().BILL_NO()), int32_t>);
static_assert(std::is_same_v<decltype(std::declval<TARLM&>().BKRPTDTE()), rt::Date>);
static_assert(std::is_same_v<decltype(std::declval<TARLM&>().FILEKEY()), std::string>);
static_assert(std::is_same_v<decltype(std::declval<AUTOPAY&>().BILL_AMT()), double>);
static_assert(std::is_same_v<decltype(std::declval<AUTOPAY&>().FEE_CDE()), int32_t>);
static_assert(std::is_same_v<decltype(std::declval<AUTOPAY&>().BILLNO()), int32_t>);
static_assert(std::is_same_v<decltype(std::declval<AUTOPAY&>().TOTAL_TAX()), std::string>);
static_assert(std::is_same_v<decltype(std::declval<AUTOPAY&>().SCH_DIST()), std::string>);
static_assert(std::is_same_v<decltype(std::declval<TMP&>().FLD()), std::string>);

// Only TARLM and AUTOPAY get files here, each with one row to write into. TMP's folder is left
// missing on purpose.
TEST_F(ReferenceStagingTables, TypedProperties) {
  makeTable(kTarlmSchema, kData, false, {}, {{{"SWIS", "123456"}}});
  makeTable(kAutopaySchema, kData, false, {}, {{{"BTH", "1"}}});
  {
    TARLM table;
    ASSERT_TRUE(table.Status().empty());
    EXPECT_EQ(table.SWIS(), "123456");
    // Called with an argument, an accessor writes the column and returns the value now held. A
    // 12-digit whole number fits TOTAL's width unchanged.
    EXPECT_DOUBLE_EQ(table.TOTAL(123456789012.0), 123456789012.0);
    EXPECT_EQ(table.SCH_DIST(654321), 654321);
    const rt::Date date = rt::Date::fromYmd(2023, 12, 31);
    EXPECT_EQ(table.BKRPTDTE(date), date);
    // Put matches column names regardless of case. The integer 3 comes back as ACRES's stored
    // numeric value, not as the integer given.
    const rt::Value acres = table.Put("acres", 3);
    EXPECT_EQ(acres, rt::Value(3.0, 2));
    // 12.9 put into the integer column BILL_NO is held as 12.
    EXPECT_EQ(table.Put("Bill_No", 12.9), rt::Value(12));
    EXPECT_EQ(table.Put("SWIS", "AB").type(), rt::ValueType::String);
    // The written values are committed and then read back through both the typed accessors and
    // Get.
    table.Commit();
    EXPECT_DOUBLE_EQ(table.TOTAL(), 123456789012.0);
    EXPECT_DOUBLE_EQ(table.ACRES(), 3.0);
    EXPECT_EQ(table.BILL_NO(), 12);
    EXPECT_EQ(table.Get("bkrptdte"), rt::Value(date));
  }
  {
    AUTOPAY table(rt::Value(), false);
    ASSERT_TRUE(table.Status().empty());
    EXPECT_DOUBLE_EQ(table.BILL_AMT(99.5), 99.5);
    EXPECT_EQ(table.FEE_CDE(3), 3);
    // Text put into TOTAL_TAX comes back padded to the column's width of 10.
    EXPECT_EQ(table.Put("TOTAL_TAX", "100.00"), rt::Value("100.00    "));
    EXPECT_THROW(table.Put("TOTAL_TAX", 100), rt::RuntimeError);  // a text column
    EXPECT_EQ(table.Get("BILLNO").type(), rt::ValueType::Integer);
  }
  TMP closed;  // no "Tmp\" folder: GetFieldInfo needs no open table
  ASSERT_FALSE(closed.Status().empty());
  expectFieldInfo(closed.GetFieldInfoFLD(), "FLD", "Fld", "TMP_FLD");
  TARLM tarlm;
  expectFieldInfo(tarlm.GetFieldInfoPARTY_3RD(), "PARTY_3RD", "Party 3rd", "Tarlm_PARTY_3RD");
  expectFieldInfo(tarlm.GetFieldInfoBILL_NO(), "BILL_NO", "Bill No", "Tarlm_BILL_NO");
  // Each call builds a new field info, so two calls on the same column compare unequal.
  EXPECT_NE(tarlm.GetFieldInfoBILL_NO(), tarlm.GetFieldInfoBILL_NO());
  AUTOPAY autopay;
  expectFieldInfo(autopay.GetFieldInfoTOTAL_TAX(), "TOTAL_TAX", "Total Tax", "AutoPay_TOTAL_TAX");
  // The generic lookup finds "bth" regardless of case and reports the column's own upper-case
  // symbol.
  expectFieldInfo(autopay.GetFieldInfo("bth"), "BTH", "Bth", "AutoPay_BTH");
  TARLMYR plain;
  EXPECT_THROW(plain.GetFieldInfo("FILEKEY"), rt::RuntimeError);  // plain tables have none
}

}  // namespace
}  // namespace tables
