// How each PD, payment, history, summary, exemption-library and municipality table locates,
// opens and labels its file: one table of cases over every table.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/rt/strings.h"
#include "tables/core/column_class.h"
#include "tables/payments/frm.h"
#include "tables/payments/history.h"
#include "tables/payments/keytran.h"
#include "tables/payments/memopad.h"
#include "tables/payments/payment.h"
#include "tables/payments/total.h"
#include "tables/payments/totalpd.h"
#include "tables/pd/arlmpd.h"
#include "tables/pd/exmptpd.h"
#include "tables/pd/partpd.h"
#include "tables/pd/partpd2.h"
#include "tables/pd/taxespd.h"
#include "tables/reference/exmlib.h"
#include "tables/reference/muniname.h"
#include "tests/tables/table_fixture.h"

namespace tables {
namespace {

// What each table's own description says of it.
struct TableCase {
  const TableSchema* schema;
  bool networkAware;  // a name beginning with "\\" gives a folder without drive
  bool setsOrder;     // opens index files and makes order 1 controlling
};

// Lets gtest print a parameter as its class name in failure messages.
void PrintTo(const TableCase& c, std::ostream* os) {
  *os << c.schema->className;
}

// Fourteen tables; the two flags pick the expected folder for UNC names and whether index orders
// are expected.
const TableCase kTables[] = {
    {&kArlmpdSchema, true, true},   {&kExmptpdSchema, false, true},  {&kTaxespdSchema, false, true},
    {&kPartpdSchema, false, true},  {&kPartpd2Schema, true, true},   {&kPaymentSchema, true, true},
    {&kHistorySchema, true, false}, {&kTotalSchema, true, true},     {&kTotalpdSchema, true, true},
    {&kKeytranSchema, false, true}, {&kFrmSchema, false, false},     {&kMemopadSchema, false, true},
    {&kExmlibSchema, false, true},  {&kMuninameSchema, false, true},
};

struct OpenCase {
  const char* name;
  const char* cDBF;         // nullptr: none; "%" stands for the default file name
  const char* current;      // folder made current first
  const char* plainPath;    // expected cDBFPath
  const char* networkPath;  // expected cDBFPath of the network-aware open, when it differs
  const char* cName;        // expected; "%" as above
  bool indexed;             // the folder holds the table's index files
  // Only "missing file" sets this to false.
  bool opens = true;
};

// In "two backslashes", a table without network awareness puts the current drive in front, giving
// "C:\\\\srv\\share\\", while an aware one keeps the UNC folder; makeFolders creates whichever of
// the two the table will use.
const OpenCase kCases[] = {
    {"no name", nullptr, "C:\\", "C:\\Taxes\\", nullptr, "%", true},
    {"default in full", "C:\\Taxes\\%", "C:\\", "C:\\Taxes\\", nullptr, "%", true},
    {"bare name", "%", "C:\\Work", "C:\\Work\\", nullptr, "%", true},
    {"empty name", "", "C:\\Work", "C:\\Work\\", nullptr, "%", true},
    {"copy elsewhere", "C:\\Copy\\Mine.dbf", "C:\\", "C:\\Copy\\", nullptr, "Mine.dbf", false},
    {"folder only", "C:\\Copy\\", "C:\\", "C:\\Copy\\", nullptr, "%", false},
    {"two backslashes", "\\\\srv\\share\\%", "C:\\", "C:\\\\srv\\share\\", "\\\\srv\\share\\", "%",
     false},
    {"missing file", "C:\\Nowhere\\%", "C:\\", "C:\\Nowhere\\", nullptr, "%", false, false},
};

// Only a trailing '%' is replaced: with file name F, "C:\\Taxes\\%" becomes "C:\\Taxes\\F", and
// "C:\\Copy\\" stays as it is; callers never pass a null pointer.
std::string expand(const char* text, const TableSchema& schema) {
  std::string out = text;
  if (out.ends_with('%')) out.replace(out.size() - 1, 1, schema.fileName);
  return out;
}

class PdPaymentOpen : public TableFixture, public ::testing::WithParamInterface<TableCase> {
 protected:
  const TableSchema& schema() const { return *GetParam().schema; }

  // Index files exist only in the data folder and C:\Work, which matches the indexed flags of the
  // cases; C:\Nowhere is never created.
  void makeFolders() {
    make(schema(), kData, true);
    make(schema(), "C:\\Work\\", true);
    make(schema(), "C:\\Copy\\", false);
    make(schema(), "C:\\Copy\\", false, "Mine.dbf");
    make(schema(), GetParam().networkAware ? "\\\\srv\\share\\" : "C:\\\\srv\\share\\", false);
    // Tables with no index of their own get a file that looks like one, so that OrderCount 0 shows
    // it was left alone.
    if (schema().indexes.empty()) strayIndex();
  }

  // An index file named after a table without index files; it must never be opened.
  void strayIndex() {
    db::DbServer server(std::string(kData) + std::string(schema().fileName), false);
    // The stray file is the table file's name with ".ntx", keyed on the first column.
    const std::string stray = rt::FileSpec(schema().fileName).FileName() + ".ntx";
    ASSERT_TRUE(server.CreateOrder(kData + stray, std::string(schema().columns[0].name)));
  }
};

TEST_P(PdPaymentOpen, LocatesOpensAndLabelsItsFile) {
  makeFolders();
  const std::size_t indexes = schema().indexes.size();
  for (const OpenCase& c : kCases) {
    SCOPED_TRACE(c.name);
    enter(c.current);
    TableServer table(schema(), c.cDBF ? rt::Value(expand(c.cDBF, schema())) : rt::Value());
    // The network folder is expected only when the table is aware and the case gives one;
    // otherwise plainPath applies.
    const bool network = GetParam().networkAware && c.networkPath;
    EXPECT_EQ(table.Members().cDBFPath, network ? c.networkPath : c.plainPath);
    EXPECT_EQ(table.Members().cName, expand(c.cName, schema()));
    EXPECT_EQ(table.Status().empty(), c.opens) << table.Status().Caption();
    EXPECT_EQ(table.HyperLabel().NameSym().name(), schema().className);
    EXPECT_EQ(table.HyperLabel().Caption(), schema().caption);
    EXPECT_EQ(table.HyperLabel().Description(), schema().description);
    // The help context equals the table's caption, not its description.
    EXPECT_EQ(table.HyperLabel().HelpContext(), schema().caption);
    // Every listed index follows the table's resolved folder, so index files are never taken from
    // another folder.
    for (const IndexEntry& entry : table.IndexList())
      EXPECT_EQ(entry.folder, table.Members().cDBFPath);

    // For example, "copy elsewhere" has indexed false, so even a table that sets orders shows 0
    // orders and IndexOrd 0.
    const bool ordered = c.opens && c.indexed && GetParam().setsOrder;
    EXPECT_EQ(table.OrderCount(), ordered ? static_cast<int>(indexes) : 0);
    EXPECT_EQ(table.IndexOrd(), ordered ? 1 : 0);
    if (ordered) {
      EXPECT_EQ(table.IndexKey(), schema().indexes[0].key);  // exactly, letter case included
    }
    if (!c.opens) {
      EXPECT_EQ(table.FCount(), 0);
      continue;
    }
    ASSERT_EQ(table.FCount(), static_cast<int>(schema().columns.size()));
    // With no settings file, a table opens shared, writable and with DBFNTX.
    EXPECT_TRUE(table.Shared());
    EXPECT_FALSE(table.ReadOnly());
    EXPECT_EQ(table.Driver(), "DBFNTX");
    for (int i = 1; i <= table.FCount(); ++i) {
      const auto bound = table.DataField(i);
      ASSERT_TRUE(bound);
      // Each bound field's help context begins with the table caption and "_".
      EXPECT_TRUE(bound->FieldSpec()->HyperLabel().HelpContext().starts_with(
          std::string(schema().caption) + "_"))
          << bound->NameSym().name();
    }
  }
}

TEST_P(PdPaymentOpen, SharingReadOnlyAndDriver) {
  make(schema(), kData, true);
  {
    // The third argument false opens the table exclusively, so the second open of the same file
    // fails but still carries the table's labels.
    TableServer first(schema(), rt::Value(), false, rt::Value(), "AXDBFNTX");
    ASSERT_TRUE(first.Status().empty()) << first.Status().Caption();
    EXPECT_FALSE(first.Shared());
    EXPECT_EQ(first.Driver(), "DBFNTX");  // the driver argument has no effect
    TableServer second(schema());
    EXPECT_FALSE(second.Status().empty());
    EXPECT_EQ(second.FCount(), 0);
    EXPECT_EQ(second.HyperLabel().Caption(), schema().caption);
  }
  settings(kData, "AXDBFNTX");
  rt::SetExclusive(true);  // the table's own default (shared) wins over the switch
  // A string in the sharing position still leaves the table shared; the fourth argument true makes
  // it read-only.
  TableServer reader(schema(), rt::Value(), "yes", true);
  TableServer writer(schema());
  EXPECT_TRUE(reader.Status().empty() && writer.Status().empty());
  EXPECT_TRUE(reader.Shared() && writer.Shared());
  EXPECT_TRUE(reader.ReadOnly());
  EXPECT_FALSE(writer.ReadOnly());
  // The driver follows the settings file, not the constructor argument.
  EXPECT_EQ(writer.Driver(), "AXDBFNTX");
}

// Each instantiation is named after its table's class name.
INSTANTIATE_TEST_SUITE_P(Tables, PdPaymentOpen, ::testing::ValuesIn(kTables), [](const auto& info) {
  return std::string(info.param.schema->className);
});

}  // namespace
}  // namespace tables
