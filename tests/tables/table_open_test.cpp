// How a table server locates, opens and sets up its file: the open and PreInit variants.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/rt/error.h"
#include "platform/rt/strings.h"
#include "tables/core/column_class.h"
#include "tables/roll/dave.h"
#include "tables/roll/exmpt.h"
#include "tests/tables/table_fixture.h"

namespace tables {
namespace {

enum class Orders { All, AllButFirst, None };

struct OpenCase {
  const char* name;
  const char* cDBF;  // nullptr: none; "%" stands for the default file name, "^" for it in capitals
  const char* current;      // folder made current first, or nullptr
  const char* plainPath;    // expected cDBFPath
  const char* networkPath;  // expected cDBFPath of the network-aware open, when it differs
  const char* cName;        // expected; "%" and "^" as above
  Orders orders;
  bool opens = true;
};

const OpenCase kCases[] = {
    {"no name", nullptr, nullptr, "C:\\Taxes\\", nullptr, "%", Orders::All},
    {"default in full", "C:\\Taxes\\%", nullptr, "C:\\Taxes\\", nullptr, "%", Orders::All},
    {"default in other case", "C:\\Taxes\\^", nullptr, "C:\\Taxes\\", nullptr, "^", Orders::All},
    {"other folder", "C:\\Copy\\%", nullptr, "C:\\Copy\\", nullptr, "%", Orders::None},
    {"folder only", "C:\\Copy\\", nullptr, "C:\\Copy\\", nullptr, "%", Orders::None},
    {"two backslashes", "\\\\srv\\share\\%", nullptr, "C:\\\\srv\\share\\", "\\\\srv\\share\\", "%",
     Orders::None},
    {"bare name", "%", "C:\\Work", "C:\\Work\\", nullptr, "%", Orders::All},
    {"first index missing", "C:\\Part\\%", nullptr, "C:\\Part\\", nullptr, "%",
     Orders::AllButFirst},
    {"failed open", "C:\\Nowhere\\%", nullptr, "C:\\Nowhere\\", nullptr, "%", Orders::None, false},
};

std::string expand(const char* text, const TableSchema& schema) {
  std::string out = text;
  if (out.ends_with('%')) out.replace(out.size() - 1, 1, schema.fileName);
  if (out.ends_with('^')) out.replace(out.size() - 1, 1, rt::Upper(schema.fileName));
  return out;
}

class TableOpen : public TableFixture {
 protected:
  void makeFolders(const TableSchema& schema) {
    make(schema, kData, true);
    make(schema, "C:\\Copy\\", false);
    make(schema, "C:\\Work\\", true);
    make(schema,
         schema.open == OpenVariant::NetworkAware ? "\\\\srv\\share\\" : "C:\\\\srv\\share\\",
         false);
    make(schema, "C:\\Part\\", true);
    std::filesystem::remove(rt::hostPath("C:\\Part\\" + std::string(schema.indexes[0].file)));
  }

  template <class T>
  void runCases(const TableSchema& schema) {
    makeFolders(schema);
    const std::size_t indexes = schema.indexes.size();
    for (const OpenCase& c : kCases) {
      SCOPED_TRACE(std::string(schema.className) + ": " + c.name);
      enter(c.current ? c.current : "C:\\");
      T table(c.cDBF ? rt::Value(expand(c.cDBF, schema)) : rt::Value());
      const bool network = schema.open == OpenVariant::NetworkAware && c.networkPath;
      EXPECT_EQ(table.Members().cDBFPath, network ? c.networkPath : c.plainPath);
      EXPECT_EQ(table.Members().cName, expand(c.cName, schema));
      EXPECT_EQ(table.Status().empty(), c.opens) << table.Status().Caption();
      EXPECT_EQ(table.HyperLabel().Caption(), schema.caption);
      const std::size_t orders = c.orders == Orders::All           ? indexes
                                 : c.orders == Orders::AllButFirst ? indexes - 1
                                                                   : 0;
      EXPECT_EQ(table.OrderCount(), static_cast<int>(orders));
      EXPECT_EQ(table.IndexOrd(), orders > 0 ? 1 : 0);
      if (orders > 0) {
        EXPECT_TRUE(rt::iequals(table.IndexKey(), schema.indexes[indexes - orders].key));
      }
      if (!c.opens) continue;
      ASSERT_EQ(table.FCount(), static_cast<int>(schema.columns.size()));
      EXPECT_TRUE(table.Shared());
      EXPECT_FALSE(table.ReadOnly());
      EXPECT_EQ(table.Driver(), "DBFNTX");
      const ColumnClass last = DescribeColumn(schema, schema.columns.back());
      const auto bound = table.DataField(table.FCount());
      ASSERT_TRUE(bound);
      EXPECT_EQ(bound->FieldSpec()->HyperLabel().HelpContext(), last.helpText);
    }
  }
};

TEST_F(TableOpen, NetworkAwareOpen) {
  runCases<DAVE>(kDaveSchema);
}
TEST_F(TableOpen, PlainOpen) {
  runCases<EXMPT>(kExmptSchema);
}

TEST_F(TableOpen, StandsOnTheFirstRowOfTheControllingOrder) {
  make(kDaveSchema, kData, true, {}, "BILL_NO", {30, 10, 20});
  make(kDaveSchema, "C:\\Copy\\", false, {}, "BILL_NO", {30, 10, 20});
  DAVE live;
  EXPECT_EQ(live.FieldGet(rt::Value("BILL_NO")).integer(), 10);
  DAVE copy("C:\\Copy\\Dave.dbf");
  EXPECT_EQ(copy.FieldGet(rt::Value("BILL_NO")).integer(), 30);
}

TEST_F(TableOpen, DefaultFileNamedInFullWithoutIndexFilesSetsNoOrder) {
  make(kDaveSchema, kData, false, {}, "BILL_NO", {30, 10});
  DAVE table("C:\\Taxes\\Dave.DBF");
  EXPECT_TRUE(table.Status().empty());
  EXPECT_EQ(table.IndexOrd(), 0);
  EXPECT_EQ(table.FieldGet(rt::Value("BILL_NO")).integer(), 30);
}

TEST_F(TableOpen, SharingReadOnlyAndDriver) {
  make(kDaveSchema, kData, false);
  {
    rt::SetExclusive(true);  // DAVE's own default (shared) wins over the switch
    DAVE table;
    EXPECT_TRUE(table.Shared());
  }
  {
    DAVE table(rt::Value(), false, true, "AXDBFNTX");
    EXPECT_FALSE(table.Shared());
    EXPECT_TRUE(table.ReadOnly());
    EXPECT_EQ(table.Driver(), "DBFNTX");  // the driver argument has no effect
    EXPECT_EQ(table.Members().xDriver.string(), "DBFNTX");
  }
  for (const auto& [configured, used] :
       {std::pair{"AXDBFNTX", "AXDBFNTX"}, std::pair{"axdbfntx", "DBFNTX"},
        std::pair{"\"AXDBFNTX \"", "DBFNTX"}}) {
    settings(kData, configured);
    DAVE table(rt::Value(), rt::Value(), 1);  // a flag of the wrong type counts as not given
    EXPECT_EQ(table.Driver(), used) << configured;
    EXPECT_FALSE(table.ReadOnly());
  }
}

TEST_F(TableOpen, FailedOpenBindsNothing) {
  DAVE table;
  EXPECT_FALSE(table.Status().empty());
  EXPECT_EQ(table.FCount(), 0);
  EXPECT_EQ(table.HyperLabel().NameSym().name(), "DAVE");
  EXPECT_EQ(table.HyperLabel().HelpContext(), "Dave");
}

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
  table.Append();
  table.Put("oldkey", "K");
  EXPECT_EQ(rt::Trim(table.Get("OLDKEY").string()), "K");
}

// A listed index that is there but does not open is left out and named, with the reason.
TEST_F(TableOpen, IndexesThatDoNotOpenAreNamed) {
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
  EXPECT_TRUE(live.Seek(rt::Value(4)));
}

TEST_F(TableOpen, PlainPropertiesByName) {
  make(kDaveSchema, kData, true, {}, "BILL_NO", {5});
  DAVE table(rt::Value(), false);
  EXPECT_EQ(table.Get("bill_no").integer(), 5);
  EXPECT_EQ(table.Put("SWIS", "123456").string(), "123456");
  EXPECT_EQ(table.Get("Swis").string(), "123456");
  try {
    table.Get("NOSUCH");
    ADD_FAILURE() << "no error";
  } catch (const rt::RuntimeError& e) {
    EXPECT_EQ(e.error().genCode, rt::EG_NOMETHOD);
  }
  EXPECT_THROW(table.GetFieldInfo("SWIS"), rt::RuntimeError);  // plain tables have none
}

}  // namespace
}  // namespace tables
