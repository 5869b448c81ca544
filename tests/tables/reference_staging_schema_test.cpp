// The reference, user and staging schemas: their settings, column classes and index keys,
// what they share with the live tables, and the registry of every column and table class.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>

#include "platform/rt/strings.h"
#include "tables/catalog.h"
#include "tables/column_registry.h"
#include "tables/core/column_class.h"
#include "tables/reference/params.h"
#include "tables/reference/propclas.h"
#include "tables/reference/reference_catalog.h"
#include "tables/reference/school.h"
#include "tables/reference/taxuser.h"
#include "tables/roll/arlmyr.h"
#include "tables/roll/dave.h"
#include "tables/roll/exmpt.h"
#include "tables/roll/taxes.h"
#include "tables/staging/autopay.h"
#include "tables/staging/libtmp.h"
#include "tables/staging/locnamefix.h"
#include "tables/staging/staging_catalog.h"
#include "tables/staging/tarlm.h"
#include "tables/staging/tarlmyr.h"
#include "tables/staging/texmpt.h"
#include "tables/staging/tmp.h"
#include "tables/staging/ttaxes.h"
#include "tests/tables/column_expect.h"

namespace tables {
namespace {

// Pins each schema's declared settings and checks that the catalog finds each schema by its
// lower-cased class name.
TEST(ReferenceStagingSchema, Settings) {
  struct Expect {
    const TableSchema& schema;
    const char* fileName;
    const char* caption;
    std::size_t columns;
    std::size_t indexes;
    std::optional<bool> shared;
    int order;
    OpenVariant open;
    PreInitVariant preInit;
    bool typed;
  };
  using enum OpenVariant;
  using enum PreInitVariant;
  // shared is unset for LOCNAMEFIX and TMP, the two tables that follow the exclusive switch. order
  // is 1 exactly where an index is declared. typed marks the three tables whose typed accessors
  // the open test uses.
  const Expect tables[] = {
      {kSchoolSchema, "School.dbf", "School", 15, 1, true, 1, Plain, Standard, false},
      {kPropclasSchema, "Propclas.dbf", "Propclas", 3, 1, true, 1, FileNameOnly, Standard, false},
      {kParamsSchema, "Params.dbf", "Params", 11, 1, true, 1, Plain, Standard, false},
      {kTaxuserSchema, "taxuser.dbf", "TaxUser", 15, 1, true, 1, Plain, ProgramFolder, false},
      {kLibtmpSchema, "Libtmp.dbf", "LibTmp", 3, 1, false, 1, Plain, Standard, false},
      {kTarlmSchema, "Tarlm.dbf", "Tarlm", 29, 0, false, 0, NetworkAware, Standard, true},
      {kTarlmyrSchema, "Tarlmyr.dbf", "Tarlmyr", 80, 0, false, 0, Plain, Standard, false},
      {kTexmptSchema, "Texmpt.dbf", "Texmpt", 4, 0, true, 0, Plain, Standard, false},
      {kTtaxesSchema, "Ttaxes.dbf", "Ttaxes", 11, 0, false, 0, Plain, Standard, false},
      {kAutopaySchema, "200100020.dbf", "AutoPay", 21, 1, true, 1, NetworkAware, GivenName, true},
      {kLocnamefixSchema, "LocNameFix.dbf", "LocNameFix", 2, 1, std::nullopt, 1, NetworkAware,
       Standard, false},
      {kTmpSchema, "TMP.DBF", "TMP", 1, 0, std::nullopt, 0, NetworkAware, Subfolder, true},
  };
  for (const Expect& t : tables) {
    SCOPED_TRACE(std::string(t.schema.className));
    EXPECT_EQ(t.schema.fileName, t.fileName);
    EXPECT_EQ(t.schema.caption, t.caption);
    EXPECT_EQ(t.schema.description, "");
    EXPECT_EQ(t.schema.columns.size(), t.columns);
    EXPECT_EQ(t.schema.indexes.size(), t.indexes);
    EXPECT_EQ(t.schema.sharedMode, t.shared);
    EXPECT_EQ(t.schema.order, t.order);
    EXPECT_EQ(t.schema.open, t.open);
    EXPECT_EQ(t.schema.preInit, t.preInit);
    EXPECT_EQ(t.schema.typed, t.typed);
    // The lookup must return this very schema object, not a copy.
    EXPECT_EQ(FindTableSchema(rt::Lower(t.schema.className)), &t.schema);
  }
  EXPECT_EQ(kTmpSchema.subfolder, "Tmp\\");
  // LIBTMP's three widths add up to 100: MUNI 6 + FILLER 89 leaves 5 for LKEY.
  int libtmpWidth = 0;
  for (const ColumnDef& c : kLibtmpSchema.columns) libtmpWidth += c.length;
  EXPECT_EQ(libtmpWidth, 100);
}

// Index files, tags and keys exactly as declared; AUTOPAY's index is named after its file.
TEST(ReferenceStagingSchema, IndexEntries) {
  struct Expect {
    const TableSchema& schema;
    const char* file;
    const char* tag;
    const char* key;
  };
  // AUTOPAY declares no file or tag because both come from the name it opens. LOCNAMEFIX declares
  // no key, so the open test builds its index on UPPER(OLDNAME).
  const Expect indexes[] = {
      {kSchoolSchema, "Schcde.ntx", "SCHCDE", "Acode+alltrim(\" \")"},
      {kPropclasSchema, "Classcde.ntx", "CLASSCDE", "Acode+0"},
      {kParamsSchema, "Params.ntx", "PARAMS", "DescCode"},
      {kTaxuserSchema, "taxuser.ntx", "TAXUSER", "FLD1"},
      {kLibtmpSchema, "Libkey.ntx", "LIBKEY", "lKey + muni"},
      {kLocnamefixSchema, "LocNameFix.ntx", "LocNameFix", ""},
      {kAutopaySchema, "", "", "Bth"},
  };
  for (const Expect& e : indexes) {
    SCOPED_TRACE(std::string(e.schema.className));
    ASSERT_EQ(e.schema.indexes.size(), 1u);
    const IndexDef& def = e.schema.indexes[0];
    EXPECT_EQ(def.file, e.file);
    EXPECT_EQ(def.tag, e.tag);
    EXPECT_EQ(def.key, e.key);
    // Only AUTOPAY's index is named after its table, and only TAXUSER's is kept in the work
    // folder.
    EXPECT_EQ(def.namedAfterTable, &e.schema == &kAutopaySchema);
    EXPECT_EQ(def.folder,
              &e.schema == &kTaxuserSchema ? IndexFolder::WorkDir : IndexFolder::TablePath);
  }
  // `Acode+alltrim(" ")` has 18 characters, which pins exactly one space between the quotes.
  EXPECT_EQ(kSchoolSchema.indexes[0].key.size(), 18u);
}

// Each entry gives the class name, symbol, caption, help text, type, width and decimals. Captions
// turn underscores into spaces ("Party 3rd"). "_autopay_fee_cde" shows the lookup ignores case.
// The LOCNAMEFIX help texts use mixed case.
TEST(ReferenceStagingSchema, ColumnClassesByName) {
  const ColumnClassExpect classes[] = {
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
  // Double-underscore spellings have no class. Neither do GISPID and CCARDAMT, which the staging
  // tables drop from their live tables.
  for (const char* absent : {"TARLMYR__A0120", "TARLM_GISPID", "TARLMYR_CCARDAMT", "AUTOPAY__BTH"})
    EXPECT_FALSE(FindColumnClass(absent)) << absent;
}

// The unused "AUTOPAY_" classes describe each column exactly as the "_AUTOPAY_" classes that
// the table binds.
TEST(ReferenceStagingSchema, BothAutopaySetsDescribeTheSameColumns) {
  // Every one of the 21 columns must have both an "_AUTOPAY_" and an "AUTOPAY_" class. The first
  // is the one DescribeColumn names for the table.
  ASSERT_EQ(kAutopaySchema.columns.size(), 21u);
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

// Every class of these tables follows the naming rules but the listed ones.
TEST(ReferenceStagingSchema, CaptionAndHelpRulesHoldOutsideTheListedExceptions) {
  // Starts from the five LIBTMP and LOCNAMEFIX classes and adds all 21 "_AUTOPAY_" classes.
  std::set<std::string> listed = {"LIBTMP_MUNI", "LIBTMP_LKEY", "LIBTMP_FILLER",
                                  "LOCNAMEFIX_OLDNAME", "LOCNAMEFIX_NEWNAME"};
  for (const ColumnDef& c : kAutopaySchema.columns)
    listed.insert("_AUTOPAY_" + std::string(c.name));
  std::set<std::string> departing;
  for (auto folder : {ReferenceSchemas(), StagingSchemas()}) {
    for (const TableSchema* schema : folder) {
      for (const ColumnDef& c : schema->columns)
        if (!followsTheRules(*schema, c)) departing.insert(DescribeColumn(*schema, c).className);
    }
  }
  // The sets are compared whole. A new departure, or a listed class that now follows the rules,
  // both fail.
  EXPECT_EQ(departing, listed);
}

// Linear search by exact name, returning nullptr when the column is absent.
const ColumnDef* find(const TableSchema& schema, std::string_view name) {
  for (const ColumnDef& c : schema.columns)
    if (c.name == name) return &c;
  return nullptr;
}

// A staging table holds the columns of its live table in the same order, with the stated
// differences.
TEST(ReferenceStagingSchema, StagingTablesFollowTheirLiveTables) {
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
  // Live columns are walked in order while i advances through the staging columns. Dropped names
  // are skipped and must be absent from the staging table. The final check on i rules out extra
  // staging columns. Only listed widths may differ, such as TARLMYR's BANKNAME of 20 and TARLM's
  // A0165 of 5.
  for (const Pair& p : pairs) {
    SCOPED_TRACE(std::string(p.staging.className));
    std::size_t i = 0;
    for (const ColumnDef& live : p.live.columns) {
      if (p.dropped.contains(live.name)) {
        EXPECT_FALSE(find(p.staging, live.name)) << live.name;
        continue;
      }
      ASSERT_LT(i, p.staging.columns.size());
      const ColumnDef& staged = p.staging.columns[i++];
      EXPECT_EQ(staged.name, live.name);
      EXPECT_EQ(staged.type, live.type) << live.name;
      EXPECT_EQ(staged.decimals, live.decimals) << live.name;
      const auto width = p.widths.find(live.name);
      EXPECT_EQ(staged.length, width == p.widths.end() ? live.length : width->second) << live.name;
    }
    EXPECT_EQ(i, p.staging.columns.size());
  }
}

// The registry holds the classes of every table of the system: this figure counts the tables
// of every folder.
TEST(ColumnClassRegistry, HoldsEveryColumnAndTableClassOfTheSystem) {
  // 33 tables and 757 column classes across all folders. Each class must be creatable from its
  // lower-cased name.
  EXPECT_EQ(AllTableSchemas().size(), 33u);
  const std::vector<std::string> names = AllColumnClassNames();
  EXPECT_EQ(names.size(), 757u);
  for (const std::string& name : names) EXPECT_TRUE(CreateColumnObject(rt::Lower(name))) << name;
}

}  // namespace
}  // namespace tables
