// The PD, payment, history, summary, exemption-library and municipality tables against the
// totals and layouts their descriptions state: registered classes, rule departures, column
// mixes and widths, and the layouts they share with other tables.

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/rt/strings.h"
#include "tables/catalog.h"
#include "tables/column_registry.h"
#include "tables/core/column_class.h"
#include "tables/partial/partnew.h"
#include "tables/payments/frm.h"
#include "tables/payments/memopad.h"
#include "tables/payments/payment.h"
#include "tables/payments/payments_catalog.h"
#include "tables/payments/total.h"
#include "tables/payments/totalpd.h"
#include "tables/pd/arlmpd.h"
#include "tables/pd/partpd.h"
#include "tables/pd/partpd2.h"
#include "tables/pd/pd_catalog.h"
#include "tables/reference/exmlib.h"
#include "tables/reference/muniname.h"

namespace tables {
namespace {

// The PD and payments catalogs plus EXMLIB and MUNINAME; the count test below expects 15 tables.
std::vector<const TableSchema*> theseTables() {
  std::vector<const TableSchema*> all(PdSchemas().begin(), PdSchemas().end());
  all.insert(all.end(), PaymentsSchemas().begin(), PaymentsSchemas().end());
  all.push_back(&kExmlibSchema);
  all.push_back(&kMuninameSchema);
  return all;
}

TEST(PdPaymentSchema, EveryTableAndColumnClassIsRegistered) {
  // The counts add up to 334, the expected total of distinct classes; REDOPAY is listed with 0
  // columns, so it registers no column classes.
  const std::map<std::string, std::size_t> classesPerTable = {
      {"ARLMPD", 82},  {"EXMPTPD", 4}, {"TAXESPD", 11}, {"PARTPD", 56}, {"PARTPD2", 24},
      {"PAYMENT", 28}, {"REDOPAY", 0}, {"HISTORY", 28}, {"TOTAL", 20},  {"TOTALPD", 20},
      {"KEYTRAN", 3},  {"FRM", 16},    {"MEMOPAD", 2},  {"EXMLIB", 14}, {"MUNINAME", 26},
  };
  std::set<std::string> classes;
  std::map<std::string, std::size_t> counted;
  for (const TableSchema* schema : theseTables()) {
    const std::string table(schema->className);
    // Looking up the lower-case name must return this same schema object.
    EXPECT_EQ(FindTableSchema(rt::Lower(table)), schema);
    counted[table] = schema->columns.size();
    for (const ColumnDef& column : schema->columns) {
      const ColumnClass described = DescribeColumn(*schema, column);
      EXPECT_EQ(described.className, table + "_" + std::string(column.name));
      // A false second from insert means two columns produced the same class name.
      EXPECT_TRUE(classes.insert(described.className).second) << described.className;
      const std::optional<ColumnClass> found = FindColumnClass(described.className);
      ASSERT_TRUE(found) << described.className;
      // The registered class must agree with the schema's own description in help text and length.
      EXPECT_EQ(found->helpText, described.helpText);
      EXPECT_EQ(found->length, column.length);
    }
  }
  EXPECT_EQ(counted, classesPerTable);
  EXPECT_EQ(classes.size(), 334u);
  EXPECT_EQ(theseTables().size(), 15u);
}

// Captions and help texts follow the rule (caption "_" column in capitals) but for these.
TEST(PdPaymentSchema, OnlyTheStatedHelpTextsDepartFromTheRule) {
  // Exactly these four help texts use their own letter case; every other column keeps the rule.
  const std::map<std::string, std::string> departures = {
      {"TOTAL_CLTRFEE", "Total_CltrFee"},
      {"TOTALPD_CLTRFEE", "Totalpd_CltrFee"},
      {"PARTPD2_REDEMPT", "PARTPD2_Redempt"},
      {"PARTPD2_TITLESRCH", "PARTPD2_TitleSrch"},
  };
  std::map<std::string, std::string> found;
  for (const TableSchema* schema : theseTables()) {
    for (const ColumnDef& column : schema->columns) {
      const ColumnClass described = DescribeColumn(*schema, column);
      EXPECT_EQ(described.symbol.name(), column.name);
      EXPECT_EQ(described.caption, CaptionOf(column.name));
      // Only departures are collected, keyed by class name, so the map equality also proves that
      // no other column departs.
      if (described.helpText != std::string(schema->caption) + "_" + std::string(column.name))
        found[described.className] = described.helpText;
    }
  }
  EXPECT_EQ(found, departures);
  // These pin what CaptionOf gives for two names: A0120 kept as it is, ROLL_SECT as "Roll Sect".
  EXPECT_EQ(FindColumnClass("ARLMPD_A0120")->caption, "A0120");  // no "Pclass" here
  EXPECT_EQ(FindColumnClass("ARLMPD_ROLL_SECT")->caption, "Roll Sect");
  // MUNINAME's help text keeps the rule with its caption "Muniname" in front, so it is not a
  // departure.
  EXPECT_EQ(FindColumnClass("MUNINAME_ASSC_DESC")->helpText, "Muniname_ASSC_DESC");
  EXPECT_FALSE(FindColumnClass("ARLMPD__A0120"));
  EXPECT_FALSE(FindColumnClass("REDOPAY_FILEKEY"));
}

// Columns by type; a table's width where its description gives it.
struct Mix {
  // twoDecimals is a subset of numeric, not a fourth type.
  int character = 0, numeric = 0, twoDecimals = 0, date = 0;
  bool operator==(const Mix&) const = default;
};

void PrintTo(const Mix& m, std::ostream* os) {
  *os << m.character << " C, " << m.numeric << " N (" << m.twoDecimals << " with 2 decimals), "
      << m.date << " D";
}

Mix mixOf(const TableSchema& schema) {
  Mix mix;
  for (const ColumnDef& c : schema.columns) {
    if (c.type == 'C') ++mix.character;
    if (c.type == 'D') ++mix.date;
    if (c.type == 'N') ++mix.numeric;
    // For example, ARLMPD has 38 numeric columns, 26 of them with two decimals.
    if (c.type == 'N' && c.decimals == 2) ++mix.twoDecimals;
  }
  return mix;
}

// The width is the plain sum of column lengths; decimals are part of each length.
int widthOf(const TableSchema& schema) {
  int width = 0;
  for (const ColumnDef& c : schema.columns) width += c.length;
  return width;
}

TEST(PdPaymentSchema, ColumnMixesAndWidths) {
  // 41 + 38 + 3 = 82, ARLMPD's full column count, so it has no column types besides C, N and D;
  // PARTPD (56), PARTPD2 (24), PAYMENT (28), TOTAL (20), FRM (16) and MEMOPAD (2) add up the same
  // way.
  EXPECT_EQ(mixOf(kArlmpdSchema), (Mix{41, 38, 26, 3}));
  EXPECT_EQ(widthOf(kArlmpdSchema), 969);
  EXPECT_EQ(mixOf(kPartpdSchema), (Mix{20, 30, 27, 6}));
  EXPECT_EQ(widthOf(kPartpdSchema), 576);
  EXPECT_EQ(mixOf(kPartpd2Schema), (Mix{9, 13, 12, 2}));
  EXPECT_EQ(widthOf(kPartpd2Schema), 310);
  EXPECT_EQ(mixOf(kPaymentSchema), (Mix{10, 16, 14, 2}));
  EXPECT_EQ(mixOf(kTotalSchema), (Mix{1, 18, 17, 1}));
  EXPECT_EQ(mixOf(kFrmSchema), (Mix{0, 15, 15, 1}));
  EXPECT_EQ(mixOf(kMemopadSchema), (Mix{2, 0, 0, 0}));
  EXPECT_EQ(widthOf(kMemopadSchema), 96);
}

// TOTALPD has TOTAL's columns, six of them narrower.
TEST(PdPaymentSchema, TotalsDifferOnlyInSixWidths) {
  // Columns are compared by position, so TOTALPD must also keep TOTAL's column order.
  ASSERT_EQ(kTotalSchema.columns.size(), kTotalpdSchema.columns.size());
  std::map<std::string, int> narrower;
  for (std::size_t i = 0; i < kTotalSchema.columns.size(); ++i) {
    const ColumnDef& total = kTotalSchema.columns[i];
    const ColumnDef& pd = kTotalpdSchema.columns[i];
    EXPECT_EQ(total.name, pd.name);
    EXPECT_EQ(total.type, pd.type);
    EXPECT_EQ(total.decimals, pd.decimals);
    if (total.length != pd.length) narrower[std::string(pd.name)] = pd.length;
  }
  // The other fourteen of the twenty columns must have equal lengths.
  const std::map<std::string, int> expected = {{"PENALTY", 10}, {"TITLESRCH", 10}, {"INTEREST", 8},
                                               {"REDEMPT", 8},  {"FEES", 7},       {"ADJST", 7}};
  EXPECT_EQ(narrower, expected);
}

// PARTPD2 has PARTNEW's columns with FILEKEY moved to the front.
TEST(PdPaymentSchema, PartialPdHasTheSinglePaymentColumnsKeyFirst) {
  // PARTNEW's names without FILEKEY, in order, with FILEKEY then put at the front; PARTPD2 must
  // match this sequence exactly.
  std::vector<std::string> moved;
  for (const ColumnDef& c : kPartnewSchema.columns)
    if (c.name != "FILEKEY") moved.push_back(std::string(c.name));
  moved.insert(moved.begin(), "FILEKEY");
  std::vector<std::string> pd;
  for (const ColumnDef& c : kPartpd2Schema.columns) pd.push_back(std::string(c.name));
  EXPECT_EQ(pd, moved);
  EXPECT_EQ(mixOf(kPartpd2Schema), mixOf(kPartnewSchema));
  EXPECT_EQ(widthOf(kPartpd2Schema), widthOf(kPartnewSchema));
}

}  // namespace
}  // namespace tables
