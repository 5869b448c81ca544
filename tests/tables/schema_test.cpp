// The schemas of every table against the table of cases and the rules they all follow: the
// catalog and the column-class registry, columns and index files, the naming rules of the
// column classes with their departures, classes by name, and the layouts tables share.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/rt/strings.h"
#include "platform/rt/symbol.h"
#include "tables/catalog.h"
#include "tables/column_registry.h"
#include "tables/core/column_class.h"
#include "tables/partial/partial.h"
#include "tables/partial/partnew.h"
#include "tables/payments/frm.h"
#include "tables/payments/memopad.h"
#include "tables/payments/payment.h"
#include "tables/payments/total.h"
#include "tables/payments/totalpd.h"
#include "tables/pd/arlmpd.h"
#include "tables/pd/partpd.h"
#include "tables/pd/partpd2.h"
#include "tables/roll/arlmyr.h"
#include "tables/roll/dave.h"
#include "tables/roll/exmpt.h"
#include "tables/roll/taxes.h"
#include "tables/staging/autopay.h"
#include "tables/staging/tarlm.h"
#include "tables/staging/tarlmyr.h"
#include "tables/staging/texmpt.h"
#include "tables/staging/ttaxes.h"
#include "tests/tables/column_expect.h"
#include "tests/tables/table_cases.h"

namespace tables {
namespace {

// Scans the columns in declared order and returns the first whose name matches exactly, letter
// case included, or nullptr when none does. The staging test uses the null result to show that a
// dropped column is really gone.
const ColumnDef* find(const TableSchema& schema, std::string_view name) {
  for (const ColumnDef& c : schema.columns)
    if (c.name == name) return &c;
  return nullptr;
}

// Like find, but a missing column records a non-fatal failure naming the table and the column. It
// then hands back a default-constructed ColumnDef, so callers can keep reading .length without a
// null check and the test goes on to report further mismatches.
const ColumnDef& column(const TableSchema& schema, std::string_view name) {
  if (const ColumnDef* found = find(schema, name)) return *found;
  ADD_FAILURE() << schema.className << " has no column " << name;
  // Static so that the returned reference stays valid after the call returns.
  static const ColumnDef none{};
  return none;
}

// Plain sum of the column lengths with nothing added for any record overhead. For example, columns
// of 26, 4 and 2 give 32.
int widthOf(const TableSchema& schema) {
  int width = 0;
  for (const ColumnDef& c : schema.columns) width += c.length;
  return width;
}

// Checks three things against each other: the case list, lookup by name and the full catalog list.
// A lower-cased class name and "Dave" must both resolve to the same schema pointer, so lookup
// ignores letter case. A column-class name such as "DAVE_SWIS" must not resolve to any table.
TEST(Catalog, HoldsTheTablesOfTheCasesEachOnceAndFindsThemByName) {
  std::set<const TableSchema*> cases;
  for (const TableCase& c : TableCases()) {
    // insert(...).second is false when this schema pointer was already seen, that is, when two
    // cases share one table.
    EXPECT_TRUE(cases.insert(c.schema).second) << c.schema->className << " twice among the cases";
    EXPECT_EQ(FindTableSchema(rt::Lower(c.schema->className)), c.schema);
  }
  // Building a set collapses duplicates, so the size comparison on the next line catches a table
  // listed twice. The set equality after it catches a table that is in one list but not the other.
  const std::set<const TableSchema*> catalog(AllTableSchemas().begin(), AllTableSchemas().end());
  EXPECT_EQ(catalog.size(), AllTableSchemas().size()) << "a table listed twice";
  EXPECT_EQ(catalog, cases);
  EXPECT_EQ(FindTableSchema("Dave"), &kDaveSchema);
  EXPECT_EQ(FindTableSchema("DAVE_SWIS"), nullptr);
}

// Parameterized over TableCase. table() gives the counts a case states and schema() gives the
// schema being checked.
class Schema : public ::testing::TestWithParam<TableCase> {
 protected:
  const TableCase& table() const { return GetParam(); }
  const TableSchema& schema() const { return *GetParam().schema; }
};

// Its columns and index files as its description counts them; a derived table has none of its
// own.
TEST_P(Schema, ColumnsIndexesAndWidthAsStated) {
  // The case's counts are cast to size_t so that they compare with the vector sizes.
  EXPECT_EQ(schema().columns.size(), static_cast<std::size_t>(table().columns));
  EXPECT_EQ(schema().indexes.size(), static_cast<std::size_t>(table().indexes));
  // A width of 0 in a case means no width is stated, so the check is skipped.
  if (table().width) {
    EXPECT_EQ(widthOf(schema()), table().width);
  }
  // A table is derived exactly when it has a base schema. A derived table must then have no
  // columns or indexes of its own, so everything it has comes from the base.
  const bool derived = schema().open == OpenVariant::Derived;
  EXPECT_EQ(schema().base != nullptr, derived);
  if (derived) {
    EXPECT_TRUE(schema().columns.empty() && schema().indexes.empty());
  }
}

// Column names unique, in capitals, at most 10 characters; types and widths the DBF allows.
TEST_P(Schema, ColumnsFollowTheFormat) {
  // Collects the names already seen so that a repeat is caught on insert.
  std::set<std::string_view> names;
  for (const ColumnDef& c : schema().columns) {
    // Tags every failure inside this iteration with the column's name.
    SCOPED_TRACE(std::string(c.name));
    EXPECT_TRUE(names.insert(c.name).second) << "duplicate column";
    // Upper-casing leaves the name unchanged only when it has no lower-case ASCII letters.
    EXPECT_EQ(rt::upperAscii(c.name), c.name);
    EXPECT_LE(c.name.size(), 10u);
    // Widths allowed by type: C from 1 to 89 with no decimals, N from 1 to 15 with 0 to 6
    // decimals, and D exactly 8. Any other type letter fails outright.
    switch (c.type) {
      case 'C':
        EXPECT_TRUE(c.length >= 1 && c.length <= 89 && c.decimals == 0);
        break;
      case 'N':
        EXPECT_TRUE(c.length >= 1 && c.length <= 15 && c.decimals >= 0 && c.decimals <= 6);
        break;
      case 'D':
        EXPECT_TRUE(c.length == 8 && c.decimals == 0);
        break;
      default:
        ADD_FAILURE() << "type " << c.type;
    }
  }
}

// A table with index files makes order 1 controlling, one without has order 0; an index is
// tagged by its file's name, or named after the table file where the table takes a given
// name; only the program-folder table lists its index in the program folder; a subfolder only
// where the table opens in one.
TEST_P(Schema, OrderIndexesAndFolders) {
  // A derived table has an empty index list, so its controlling order is judged by its base's
  // indexes. For example, a table derived from DAVE, which has five index files, must have order
  // 1.
  const TableSchema& body = schema().base ? *schema().base : schema();
  EXPECT_EQ(schema().order, body.indexes.empty() ? 0 : 1);
  for (const IndexDef& index : schema().indexes) {
    SCOPED_TRACE(std::string(index.file));
    // An index is named after the table exactly when the table's pre-init variant is GivenName.
    // Any other pairing fails in either direction.
    EXPECT_EQ(index.namedAfterTable, schema().preInit == PreInitVariant::GivenName);
    if (index.namedAfterTable) {
      EXPECT_TRUE(index.file.empty() && index.tag.empty());
    } else {
      // Otherwise the file is the tag plus ".NTX", ignoring case. For example, tag "Taxamt" and
      // file "Taxamt.ntx" both upper-case to "TAXAMT.NTX".
      EXPECT_EQ(rt::upperAscii(index.tag) + ".NTX", rt::upperAscii(index.file));
    }
    // Requires both directions: every index of a ProgramFolder table is in WorkDir, and no index
    // of any other table is.
    EXPECT_EQ(index.folder == IndexFolder::WorkDir,
              schema().preInit == PreInitVariant::ProgramFolder);
  }
  // A subfolder is given if and only if the table opens in one. When it is given, it must end in a
  // backslash.
  const bool subfolder = schema().preInit == PreInitVariant::Subfolder;
  EXPECT_EQ(!schema().subfolder.empty(), subfolder);
  if (subfolder) {
    EXPECT_TRUE(schema().subfolder.ends_with('\\'));
  }
}

// Creates one instance of each Schema test per entry in TableCases(), named by CaseName.
INSTANTIATE_TEST_SUITE_P(Tables, Schema, ::testing::ValuesIn(TableCases()),
                         [](const auto& info) { return CaseName(info); });

// Every index file of every table, in the order of its table's list, with its key exactly as
// declared (letter case and blanks included).
TEST(Indexes, KeysAsDeclared) {
  // Maps each table class name to its (file, key) pairs in declared order. Because std::map
  // equality compares whole vectors, both the order of the index files and the exact key text
  // matter. Tables with no indexes, derived ones included, never get an entry in found, so they
  // must be left out here too.
  const std::map<std::string_view, std::vector<std::pair<std::string_view, std::string_view>>>
      declared = {
          {"DAVE",
           {{"Billno.ntx", "bill_no+0"},
            {"Ownnme.ntx", "UPPER(OWN1)"},
            {"Proploc.ntx", "UPPER(ADDR_NAME+ADDR_NO)"},
            {"Arlmkey.ntx", "SWIS+UPPER(SBLKEY)"},
            {"S_b_l.ntx", "UPPER(SBLKEY)+SWIS"}}},
          {"ARLMYR", {{"Taxamt.ntx", "FILEKEY+TAXYR+DESCCODE"}}},
          {"EXMPT", {{"Exmkey.ntx", "filekey+str(exmcode,5,0)"}}},
          {"TAXES", {{"Taxdtail.ntx", "filekey+\"\""}}},
          {"PARTIAL", {{"Partcde.ntx", "filekey+\"\""}}},
          {"PARTNEW", {{"PARTNEW.NTX", "FILEKEY"}}},
          {"ARLMPD", {{"TAXAMTPD.NTX", "FILEKEY+DESCEND(TAXYR+DESCCODE)"}}},
          {"EXMPTPD", {{"Exmkeypd.ntx", "filekey+str(exmcode,5)"}}},
          {"TAXESPD", {{"Taxdtlpd.ntx", "filekey"}}},
          {"PARTPD", {{"Ptpdcde.ntx", "filekey+\"\""}}},
          {"PARTPD2", {{"PARTPD2.NTX", "FILEKEY"}}},
          {"PAYMENT",
           {{"Arpymt.ntx", "filekey+\"\""},
            {"Artid.ntx", "teller+substr(filekey,27,6)+substr(filekey,1,26)"}}},
          {"TOTAL", {{"Totkey.ntx", "tkey+descend(str(recno(),6))"}}},
          {"TOTALPD", {{"Totkeypd.ntx", "tkey+descend(str(recNo(),6))"}}},
          {"KEYTRAN", {{"Okeysbl.ntx", "fromKey"}}},
          {"MEMOPAD", {{"Memokey.ntx", "filekey+descend(str(recNo(),10))"}}},
          {"EXMLIB", {{"Exmcde.ntx", "str(Acode,5,0)+swis"}}},
          {"MUNINAME", {{"Munisws.ntx", "swis"}}},
          {"SCHOOL", {{"Schcde.ntx", "Acode+alltrim(\" \")"}}},
          {"PROPCLAS", {{"Classcde.ntx", "Acode+0"}}},
          {"PARAMS", {{"Params.ntx", "DescCode"}}},
          {"TAXUSER", {{"taxuser.ntx", "FLD1"}}},
          {"LIBTMP", {{"Libkey.ntx", "lKey + muni"}}},
          {"AUTOPAY", {{"", "Bth"}}},  // named after the table file
          {"LOCNAMEFIX", {{"LocNameFix.ntx", ""}}},
      };
  // Built in the same shape as declared. An entry is created only when a table actually has an
  // index.
  std::map<std::string_view, std::vector<std::pair<std::string_view, std::string_view>>> found;
  for (const TableCase& c : TableCases())
    for (const IndexDef& index : c.schema->indexes)
      found[c.schema->className].emplace_back(index.file, index.key);
  EXPECT_EQ(found, declared);
}

// The registry holds one class for each column of each table (and AUTOPAY's second set), by a
// name no other class has, found without regard to letter case.
TEST(ColumnClasses, TheRegistryHoldsTheClassesOfEveryTableAndNoOther) {
  // Holds the upper-cased name of every class that DescribeColumn derives. A failed insert means
  // two columns would share one class name regardless of letter case.
  std::set<std::string> described;
  for (const TableCase& c : TableCases()) {
    const TableSchema& schema = *c.schema;
    for (const ColumnDef& column : schema.columns) {
      const ColumnClass expected = DescribeColumn(schema, column);
      EXPECT_TRUE(described.insert(rt::upperAscii(expected.className)).second)
          << expected.className;
      // An ASSERT rather than an EXPECT, because the lines below dereference found.
      const std::optional<ColumnClass> found = FindColumnClass(expected.className);
      ASSERT_TRUE(found) << expected.className;
      EXPECT_EQ(found->helpText, expected.helpText);
      EXPECT_EQ(found->length, column.length);
      // A table with an extra class prefix adds a second class for each column, named prefix plus
      // column name. That class is expected in the registry but not looked up here.
      if (!schema.extraClassPrefix.empty())
        described.insert(
            rt::upperAscii(std::string(schema.extraClassPrefix) + std::string(column.name)));
    }
  }
  std::set<std::string> registered;
  for (const std::string& name : AllColumnClassNames()) {
    EXPECT_TRUE(registered.insert(rt::upperAscii(name)).second) << name << " twice";
    // Creation by a lower-cased name must succeed, so creation also ignores letter case.
    EXPECT_TRUE(CreateColumnObject(rt::Lower(name))) << name;
  }
  // Set equality means the registry holds no class beyond the described ones and lacks none of
  // them.
  EXPECT_EQ(registered, described);
}

// A column's class is table + "_" + column, describes the column's own name, has its caption by
// the caption rule and the help text table caption + "_" + column; these depart.
TEST(ColumnClasses, NamingRulesHoldButForTheListedDepartures) {
  // Every class that departs from the naming rules, by the class name DescribeColumn gives it.
  std::set<std::string> listed = {
      "ARLMYR__A0120",   "PARTNEW_TITLE",    "DAVE_BACKTAX",       "DAVE_GISPID",
      "PARTNEW_OLDKEY",  "PARTNEW_DATEPOST", "PARTNEW_TRN",        "TOTAL_CLTRFEE",
      "TOTALPD_CLTRFEE", "PARTPD2_REDEMPT",  "PARTPD2_TITLESRCH",  "LIBTMP_MUNI",
      "LIBTMP_LKEY",     "LIBTMP_FILLER",    "LOCNAMEFIX_OLDNAME", "LOCNAMEFIX_NEWNAME",
  };
  // All of AUTOPAY's bound "_AUTOPAY_" classes depart, so each of its columns is added.
  for (const ColumnDef& c : kAutopaySchema.columns)
    listed.insert("_AUTOPAY_" + std::string(c.name));
  // The departing help texts of classes whose name, symbol and caption follow the rules.
  const std::map<std::string, std::string> helpTexts = {
      {"TOTAL_CLTRFEE", "Total_CltrFee"},
      {"TOTALPD_CLTRFEE", "Totalpd_CltrFee"},
      {"PARTPD2_REDEMPT", "PARTPD2_Redempt"},
      {"PARTPD2_TITLESRCH", "PARTPD2_TitleSrch"},
  };
  // Collects the class of every column that followsTheRules rejects. Comparing this set with
  // listed means a new departure fails, and so does a listed class that starts following the
  // rules.
  std::set<std::string> departing;
  for (const TableCase& c : TableCases()) {
    for (const ColumnDef& column : c.schema->columns) {
      const ColumnClass described = DescribeColumn(*c.schema, column);
      if (followsTheRules(*c.schema, column)) continue;
      departing.insert(described.className);
      // Only the four classes in helpTexts get a closer check. Their help text must be the given
      // one, while their name, symbol and caption must still follow the rules.
      const auto help = helpTexts.find(described.className);
      if (help == helpTexts.end()) continue;
      EXPECT_EQ(described.helpText, help->second);
      EXPECT_EQ(described.className,
                std::string(c.schema->className) + "_" + std::string(column.name));
      EXPECT_EQ(described.symbol.name(), column.name);
      EXPECT_EQ(described.caption, CaptionOf(column.name));
    }
  }
  EXPECT_EQ(departing, listed);
}

// Spot checks of column classes by name, departures included.
TEST(ColumnClasses, ByName) {
  // Each entry gives, in order: the name to look up, symbol, caption, help text, type, length and
  // decimals. The lower-case names ("partnew_int5", "_autopay_fee_cde") exercise case-insensitive
  // lookup. Captions follow the pattern seen here: "PARTY_3RD" becomes "Party 3rd".
  // "ARLMYR__A0120" captioned "Pclass" is a departure.
  const ColumnClassExpect classes[] = {
      {"EXMPT_FILEKEY", "FILEKEY", "Filekey", "Exmpt_FILEKEY", 'C', 32, 0},
      {"TAXES_RATE", "RATE", "Rate", "Taxes_RATE", 'N', 11, 6},
      {"TAXES_EXT_TYPE", "EXT_TYPE", "Ext Type", "Taxes_EXT_TYPE", 'C', 2, 0},
      {"TAXES_PCTCHNG", "PCTCHNG", "Pctchng", "Taxes_PCTCHNG", 'N', 6, 1},
      {"DAVE_SWIS", "SWIS", "Swis", "Dave_SWIS", 'C', 6, 0},
      {"DAVE_PARTY_3RD", "PARTY_3RD", "Party 3rd", "Dave_PARTY_3RD", 'C', 3, 0},
      {"DAVE_A0165", "A0165", "A0165", "Dave_A0165", 'C', 6, 0},
      {"DAVE_BACKTAX", "BACKTAX", "Backtax", "Dave_BackTax", 'C', 1, 0},
      {"DAVE_GISPID", "GISPID", "Gispid", "Dave_GisPid", 'N', 12, 0},
      {"DAVE_BKRPTDTE", "BKRPTDTE", "Bkrptdte", "Dave_BKRPTDTE", 'D', 8, 0},
      {"ARLMYR__A0120", "A0120", "Pclass", "arlmyr_A0120", 'N', 3, 0},
      {"ARLMYR_TN_TAXABLE", "TN_TAXABLE", "Tn Taxable", "arlmyr_TN_TAXABLE", 'N', 12, 0},
      {"ARLMYR_INTEREST5", "INTEREST5", "Interest5", "arlmyr_INTEREST5", 'N', 12, 2},
      {"PARTIAL_INT51", "INT51", "Int51", "Partial_INT51", 'N', 12, 2},
      {"PARTIAL_FEE3", "FEE3", "Fee3", "Partial_FEE3", 'N', 12, 2},
      {"PARTIAL_FEE1", "FEE1", "Fee1", "Partial_FEE1", 'N', 10, 2},
      {"PARTIAL_FEECDE2", "FEECDE2", "Feecde2", "Partial_FEECDE2", 'N', 1, 0},
      {"PARTNEW_TITLE", "TITLE", "Title", "PARTNEW_TITLE", 'N', 12, 2},
      {"PARTNEW_OLDKEY", "OLDKEY", "Oldkey", "PARTNEW_OldKey", 'C', 32, 0},
      {"PARTNEW_DATEPOST", "DATEPOST", "Datepost", "PARTNEW_DatePost", 'D', 8, 0},
      {"PARTNEW_TRN", "TRN", "Trn", "PARTNEW_Trn", 'C', 1, 0},
      {"PARTNEW_BANKNAME", "BANKNAME", "Bankname", "PARTNEW_BANKNAME", 'C', 40, 0},
      {"partnew_int5", "INT5", "Int5", "PARTNEW_INT5", 'N', 12, 2},
      {"SCHOOL_INCOME05", "INCOME05", "Income05", "School_INCOME05", 'N', 5, 0},
      {"SCHOOL_ACODE", "ACODE", "Acode", "School_ACODE", 'C', 6, 0},
      {"PROPCLAS_ACODE", "ACODE", "Acode", "Propclas_ACODE", 'N', 3, 0},
      {"PARAMS_TAXPEN6", "TAXPEN6", "Taxpen6", "Params_TAXPEN6", 'C', 30, 0},
      {"TAXUSER_FLD10", "FLD10", "Fld10", "TaxUser_FLD10", 'C', 8, 0},
      {"LIBTMP_MUNI", "MUNI", "Muni", "Libtmp_MUNI", 'C', 6, 0},
      {"LIBTMP_FILLER", "FILLER", "Filler", "Libtmp_FILLER", 'C', 89, 0},
      {"TARLM_A0165", "A0165", "A0165", "Tarlm_A0165", 'C', 5, 0},
      {"TARLM_PARTY_3RD", "PARTY_3RD", "Party 3rd", "Tarlm_PARTY_3RD", 'C', 3, 0},
      {"TARLM_BANK_CODE", "BANK_CODE", "Bank Code", "Tarlm_BANK_CODE", 'C', 7, 0},
      {"TARLM_BACKTAX", "BACKTAX", "Backtax", "Tarlm_BACKTAX", 'C', 1, 0},
      {"TARLM_TOTAL", "TOTAL", "Total", "Tarlm_TOTAL", 'N', 12, 0},
      {"TARLM_BKRPTDTE", "BKRPTDTE", "Bkrptdte", "Tarlm_BKRPTDTE", 'D', 8, 0},
      {"TARLMYR_A0120", "A0120", "A0120", "Tarlmyr_A0120", 'N', 3, 0},
      {"TARLMYR_ROLL_SECT", "ROLL_SECT", "Roll Sect", "Tarlmyr_ROLL_SECT", 'C', 1, 0},
      {"TARLMYR_R_CREDIT1", "R_CREDIT1", "R Credit1", "Tarlmyr_R_CREDIT1", 'N', 12, 2},
      {"TARLMYR_BANKNAME", "BANKNAME", "Bankname", "Tarlmyr_BANKNAME", 'C', 20, 0},
      {"TARLMYR_DEL_CKAMT", "DEL_CKAMT", "Del Ckamt", "Tarlmyr_DEL_CKAMT", 'N', 11, 2},
      {"TARLMYR_PAID_TIME", "PAID_TIME", "Paid Time", "Tarlmyr_PAID_TIME", 'C', 10, 0},
      {"TARLMYR_A0020", "A0020", "A0020", "Tarlmyr_A0020", 'N', 7, 0},
      {"TEXMPT_EXMCODE", "EXMCODE", "Exmcode", "Texmpt_EXMCODE", 'N', 5, 0},
      {"TTAXES_RATE", "RATE", "Rate", "Ttaxes_RATE", 'N', 11, 6},
      {"TTAXES_EXT_TYPE", "EXT_TYPE", "Ext Type", "Ttaxes_EXT_TYPE", 'C', 2, 0},
      {"_AUTOPAY_BTH", "BTH", "Bth", "AutoPay_BTH", 'C', 5, 0},
      {"_AUTOPAY_TOTAL_TAX", "TOTAL_TAX", "Total Tax", "AutoPay_TOTAL_TAX", 'C', 10, 0},
      {"_autopay_fee_cde", "FEE_CDE", "Fee Cde", "AutoPay_FEE_CDE", 'N', 1, 0},
      {"AUTOPAY_REDEMPT", "REDEMPT", "Redempt", "AutoPay_REDEMPT", 'N', 8, 2},
      {"LOCNAMEFIX_OLDNAME", "OLDNAME", "Oldname", "LocNameFix_OldName", 'C', 25, 0},
      {"LOCNAMEFIX_NEWNAME", "NEWNAME", "Newname", "LocNameFix_NewName", 'C', 25, 0},
      {"TMP_FLD", "FLD", "Fld", "TMP_FLD", 'C', 40, 0},
  };
  for (const ColumnClassExpect& e : classes) expectColumnClass(e);
  // The dereference assumes the class exists. ARLMPD's A0120 class keeps the plain caption.
  EXPECT_EQ(FindColumnClass("ARLMPD_A0120")->caption, "A0120");  // no "Pclass" here
  EXPECT_EQ(FindColumnClass("ARLMPD_ROLL_SECT")->caption, "Roll Sect");
  EXPECT_EQ(FindColumnClass("MUNINAME_ASSC_DESC")->helpText, "Muniname_ASSC_DESC");
  // Each name must be missing from both lookup and creation. For example, ARLMYR's A0120 class
  // exists only under the double-underscore name.
  for (const char* absent :
       {"ARLMYR_A0120", "PARTNEW_TITLESRCH", "DAVE_TITLE", "NOSUCH_SWIS", "ARLMPD__A0120",
        "REDOPAY_FILEKEY", "TARLMYR__A0120", "TARLM_GISPID", "TARLMYR_CCARDAMT", "AUTOPAY__BTH"}) {
    EXPECT_FALSE(FindColumnClass(absent)) << absent;
    EXPECT_FALSE(CreateColumnObject(absent)) << absent;
  }
}

// The unused "AUTOPAY_" classes describe each column exactly as the "_AUTOPAY_" classes that
// the table binds.
TEST(ColumnClasses, BothAutopaySetsDescribeTheSameColumns) {
  // For each AUTOPAY column both classes must exist. The "_AUTOPAY_" one must be the class
  // DescribeColumn names, and the other must match it in every property.
  for (const ColumnDef& c : kAutopaySchema.columns) {
    SCOPED_TRACE(std::string(c.name));
    const auto used = FindColumnClass("_AUTOPAY_" + std::string(c.name));
    const auto unused = FindColumnClass("AUTOPAY_" + std::string(c.name));
    ASSERT_TRUE(used && unused);
    EXPECT_EQ(used->className, DescribeColumn(kAutopaySchema, c).className);
    EXPECT_EQ(unused->symbol, used->symbol);
    EXPECT_EQ(unused->caption, used->caption);
    EXPECT_EQ(unused->helpText, used->helpText);
    EXPECT_EQ(unused->type, used->type);
    EXPECT_EQ(unused->length, used->length);
    EXPECT_EQ(unused->decimals, used->decimals);
  }
}

TEST(Layouts, KeysAndBlocksAgreeBetweenTables) {
  // The 26-character parcel key, and the 32-character bill key = FILEKEY + TAXYR + DESCCODE.
  EXPECT_EQ(column(kDaveSchema, "FILEKEY").length, 26);
  EXPECT_EQ(column(kArlmyrSchema, "FILEKEY").length, 26);
  // With SWIS 6 wide (see DAVE_SWIS in ColumnClasses.ByName), this requires SBLKEY to be 20.
  EXPECT_EQ(column(kDaveSchema, "SWIS").length + column(kDaveSchema, "SBLKEY").length, 26);
  // The bill key's width is taken from ARLMYR, so the four tables below are checked against it
  // rather than against a fixed number.
  const int billKey = column(kArlmyrSchema, "FILEKEY").length +
                      column(kArlmyrSchema, "TAXYR").length +
                      column(kArlmyrSchema, "DESCCODE").length;
  for (const TableSchema* s : {&kExmptSchema, &kTaxesSchema, &kPartialSchema, &kPartnewSchema}) {
    EXPECT_EQ(column(*s, "FILEKEY").length, billKey) << s->className;
    EXPECT_EQ(column(*s, "OLDKEY").length, 32) << s->className;
  }

  // PARTIAL's three payment blocks and PARTNEW's one agree but for FEE3 and BANKNAME.
  for (int block = 0; block < 3; ++block) {
    for (int i = 0; i < 16; ++i) {
      const ColumnDef& partial = kPartialSchema.columns[1 + block * 16 + i];
      const ColumnDef& partnew = kPartnewSchema.columns[i];
      SCOPED_TRACE(std::string(partial.name));
      // The block number, from 1 to 3, is appended to PARTNEW's name. For example, "INT5" in block
      // 0 becomes "INT51".
      EXPECT_EQ(partial.name, std::string(partnew.name) + std::to_string(block + 1));
      EXPECT_EQ(partial.type, partnew.type);
      EXPECT_EQ(partial.decimals, partnew.decimals);
      // BANKNAME is 20 wide in every PARTIAL block, against PARTNEW's 40. FEE is 12 wide only in
      // the third block. Every other column keeps PARTNEW's length, for example FEE1 at 10.
      const int expected = partnew.name == "BANKNAME"              ? 20
                           : (partnew.name == "FEE" && block == 2) ? 12
                                                                   : partnew.length;
      EXPECT_EQ(partial.length, expected);
    }
  }
}

// A staging table holds the columns of its live table in the same order, with the stated
// differences.
TEST(Layouts, StagingTablesFollowTheirLiveTables) {
  // dropped lists live columns the staging table omits. widths lists live columns whose staging
  // length differs, with that length. For example, DAVE's A0165 is 6 wide but TARLM's is 5.
  struct Pair {
    const TableSchema& staging;
    const TableSchema& live;
    std::set<std::string_view> dropped;
    std::map<std::string_view, int> widths;
  };
  const Pair pairs[] = {
      {kTarlmyrSchema, kArlmyrSchema, {"CCARDAMT", "CCARDNO"}, {{"BANKNAME", 20}}},
      {kTarlmSchema, kDaveSchema, {"GISPID"}, {{"A0165", 5}}},
      {kTexmptSchema, kExmptSchema, {}, {}},
      {kTtaxesSchema, kTaxesSchema, {}, {}},
  };
  // Walks the live columns in order with a cursor i into the staging columns. A dropped column
  // must be absent and does not advance i. Every other column must be the next staging column, so
  // the order is kept and nothing can be inserted between them.
  for (const Pair& p : pairs) {
    SCOPED_TRACE(std::string(p.staging.className));
    std::size_t i = 0;
    for (const ColumnDef& live : p.live.columns) {
      if (p.dropped.contains(live.name)) {
        EXPECT_FALSE(find(p.staging, live.name)) << live.name;
        continue;
      }
      // Stops before indexing past the end when the staging table is short.
      ASSERT_LT(i, p.staging.columns.size());
      const ColumnDef& staged = p.staging.columns[i++];
      EXPECT_EQ(staged.name, live.name);
      EXPECT_EQ(staged.type, live.type) << live.name;
      EXPECT_EQ(staged.decimals, live.decimals) << live.name;
      const auto width = p.widths.find(live.name);
      EXPECT_EQ(staged.length, width == p.widths.end() ? live.length : width->second) << live.name;
    }
    // Catches extra staging columns left after the last live one.
    EXPECT_EQ(i, p.staging.columns.size());
  }
}

// Columns by type, where a table's description gives them.
struct Mix {
  // twoDecimals is a subset of numeric, not a separate category.
  int character = 0, numeric = 0, twoDecimals = 0, date = 0;
  bool operator==(const Mix&) const = default;
};

// gtest calls this to print a Mix when an equality check fails.
void PrintTo(const Mix& m, std::ostream* os) {
  *os << m.character << " C, " << m.numeric << " N (" << m.twoDecimals << " with 2 decimals), "
      << m.date << " D";
}

// A numeric column with two decimals raises both numeric and twoDecimals. Types other than C, N
// and D are not counted.
Mix mixOf(const TableSchema& schema) {
  Mix mix;
  for (const ColumnDef& c : schema.columns) {
    if (c.type == 'C') ++mix.character;
    if (c.type == 'D') ++mix.date;
    if (c.type == 'N') ++mix.numeric;
    if (c.type == 'N' && c.decimals == 2) ++mix.twoDecimals;
  }
  return mix;
}

TEST(Layouts, ColumnMixes) {
  // Reads as C, N, N with 2 decimals, D. For example, FRM has no C columns, 15 N columns all with
  // two decimals, and one D column.
  EXPECT_EQ(mixOf(kArlmpdSchema), (Mix{41, 38, 26, 3}));
  EXPECT_EQ(mixOf(kPartpdSchema), (Mix{20, 30, 27, 6}));
  EXPECT_EQ(mixOf(kPartpd2Schema), (Mix{9, 13, 12, 2}));
  EXPECT_EQ(mixOf(kPaymentSchema), (Mix{10, 16, 14, 2}));
  EXPECT_EQ(mixOf(kTotalSchema), (Mix{1, 18, 17, 1}));
  EXPECT_EQ(mixOf(kFrmSchema), (Mix{0, 15, 15, 1}));
  EXPECT_EQ(mixOf(kMemopadSchema), (Mix{2, 0, 0, 0}));
}

// TOTALPD has TOTAL's columns, six of them narrower.
TEST(Layouts, TotalsDifferOnlyInSixWidths) {
  // An ASSERT, because the loop indexes both column lists by the same position.
  ASSERT_EQ(kTotalSchema.columns.size(), kTotalpdSchema.columns.size());
  std::map<std::string, int> narrower;
  for (std::size_t i = 0; i < kTotalSchema.columns.size(); ++i) {
    const ColumnDef& total = kTotalSchema.columns[i];
    const ColumnDef& pd = kTotalpdSchema.columns[i];
    EXPECT_EQ(total.name, pd.name);
    EXPECT_EQ(total.type, pd.type);
    EXPECT_EQ(total.decimals, pd.decimals);
    // Only columns whose lengths differ are recorded, with TOTALPD's length. Together with the
    // name and type checks, any other difference fails the map comparison.
    if (total.length != pd.length) narrower[std::string(pd.name)] = pd.length;
  }
  const std::map<std::string, int> expected = {{"PENALTY", 10}, {"TITLESRCH", 10}, {"INTEREST", 8},
                                               {"REDEMPT", 8},  {"FEES", 7},       {"ADJST", 7}};
  EXPECT_EQ(narrower, expected);
}

// PARTPD2 has PARTNEW's columns with FILEKEY moved to the front.
TEST(Layouts, PartialPdHasTheSinglePaymentColumnsKeyFirst) {
  // Builds PARTNEW's names with FILEKEY removed and then put first. PARTPD2's names must equal
  // this list exactly.
  std::vector<std::string> moved;
  for (const ColumnDef& c : kPartnewSchema.columns)
    if (c.name != "FILEKEY") moved.push_back(std::string(c.name));
  moved.insert(moved.begin(), "FILEKEY");
  std::vector<std::string> pd;
  for (const ColumnDef& c : kPartpd2Schema.columns) pd.push_back(std::string(c.name));
  EXPECT_EQ(pd, moved);
  // The type mix and the total width must match, but individual lengths are not compared column by
  // column.
  EXPECT_EQ(mixOf(kPartpd2Schema), mixOf(kPartnewSchema));
  EXPECT_EQ(widthOf(kPartpd2Schema), widthOf(kPartnewSchema));
}

}  // namespace
}  // namespace tables
