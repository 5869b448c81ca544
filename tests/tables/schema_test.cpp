// The schemas against the table and column rules: counts, types, widths,
// caption and help rules with their exceptions, and the equalities between tables.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "platform/rt/symbol.h"
#include "tables/catalog.h"
#include "tables/column_registry.h"
#include "tables/core/column_class.h"
#include "tables/exchange.h"
#include "tables/partial/partial.h"
#include "tables/partial/partnew.h"
#include "tables/roll/arlmyr.h"
#include "tables/roll/dave.h"
#include "tables/roll/exmpt.h"
#include "tables/roll/taxes.h"
#include "tests/tables/column_expect.h"

namespace tables {
namespace {

const ColumnDef& column(const TableSchema& schema, std::string_view name) {
  for (const ColumnDef& c : schema.columns)
    if (c.name == name) return c;
  ADD_FAILURE() << schema.className << " has no column " << name;
  static const ColumnDef none{};
  return none;
}

int recordWidth(const TableSchema& schema) {
  int width = 0;
  for (const ColumnDef& c : schema.columns) width += c.length;
  return width;
}

TEST(Schema, CountsWidthsAndTypes) {
  struct Expect {
    const TableSchema& schema;
    std::size_t columns;
    std::size_t indexes;
    int width;  // 0: not stated
  };
  const Expect tables[] = {
      {kDaveSchema, 30, 5, 0},  {kArlmyrSchema, 82, 1, 0},    {kExmptSchema, 4, 1, 0},
      {kTaxesSchema, 11, 1, 0}, {kPartialSchema, 56, 1, 576}, {kPartnewSchema, 24, 1, 310},
  };
  for (const Expect& t : tables) {
    SCOPED_TRACE(std::string(t.schema.className));
    EXPECT_EQ(t.schema.columns.size(), t.columns);
    EXPECT_EQ(t.schema.indexes.size(), t.indexes);
    if (t.width) {
      EXPECT_EQ(recordWidth(t.schema), t.width);
    }
    EXPECT_EQ(t.schema.order, 1);
    EXPECT_EQ(t.schema.sharedMode, std::optional<bool>(true));
    std::set<std::string_view> names;
    for (const ColumnDef& c : t.schema.columns) {
      SCOPED_TRACE(std::string(c.name));
      EXPECT_TRUE(names.insert(c.name).second) << "duplicate column";
      EXPECT_EQ(rt::upperAscii(c.name), c.name);
      EXPECT_LE(c.name.size(), 10u);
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
}

TEST(Schema, VariantsOfTheSixTables) {
  EXPECT_EQ(kDaveSchema.open, OpenVariant::NetworkAware);
  EXPECT_EQ(kArlmyrSchema.open, OpenVariant::NetworkAware);
  EXPECT_EQ(kPartnewSchema.open, OpenVariant::NetworkAware);
  EXPECT_EQ(kExmptSchema.open, OpenVariant::Plain);
  EXPECT_EQ(kTaxesSchema.open, OpenVariant::Plain);
  EXPECT_EQ(kPartialSchema.open, OpenVariant::Plain);
  for (const ExchangeTable& exchange : ExchangeTables()) {
    const TableSchema* s = &exchange.live;
    EXPECT_EQ(s->preInit, PreInitVariant::Standard) << s->className;
    EXPECT_EQ(s->typed, s == &kPartnewSchema) << s->className;
  }
}

TEST(Schema, TableClassesByName) {
  EXPECT_EQ(FindTableSchema("partnew"), &kPartnewSchema);
  EXPECT_EQ(FindTableSchema("Dave"), &kDaveSchema);
  EXPECT_EQ(FindTableSchema("DAVE_SWIS"), nullptr);
}

// Spot checks of column classes, exceptions included.
TEST(Schema, ColumnClassesByName) {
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
  };
  for (const ColumnClassExpect& e : classes) expectColumnClass(e);
  for (const char* absent : {"ARLMYR_A0120", "PARTNEW_TITLESRCH", "DAVE_TITLE", "NOSUCH_SWIS"})
    EXPECT_FALSE(CreateColumnObject(absent)) << absent;
}

// Every column class of the six exchange tables follows the naming rules except the known
// exceptions.
TEST(Schema, CaptionAndHelpRulesHoldOutsideTheListedExceptions) {
  const std::set<std::string> listed = {
      "ARLMYR__A0120",  "PARTNEW_TITLE",    "DAVE_BACKTAX", "DAVE_GISPID",
      "PARTNEW_OLDKEY", "PARTNEW_DATEPOST", "PARTNEW_TRN",
  };
  std::set<std::string> departing;
  std::size_t classes = 0;
  for (const ExchangeTable& exchange : ExchangeTables()) {
    const TableSchema* schema = &exchange.live;
    for (const ColumnDef& c : schema->columns) {
      const ColumnClass described = DescribeColumn(*schema, c);
      ++classes;
      EXPECT_TRUE(FindColumnClass(described.className)) << described.className;
      if (!followsTheRules(*schema, c)) departing.insert(described.className);
    }
  }
  EXPECT_EQ(departing, listed);
  EXPECT_EQ(classes, 207u);
}

TEST(Schema, KeysAndBlocksAgreeBetweenTables) {
  // The 26-character parcel key, and the 32-character bill key = FILEKEY + TAXYR + DESCCODE.
  EXPECT_EQ(column(kDaveSchema, "FILEKEY").length, 26);
  EXPECT_EQ(column(kArlmyrSchema, "FILEKEY").length, 26);
  EXPECT_EQ(column(kDaveSchema, "SWIS").length + column(kDaveSchema, "SBLKEY").length, 26);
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
      EXPECT_EQ(partial.name, std::string(partnew.name) + std::to_string(block + 1));
      EXPECT_EQ(partial.type, partnew.type);
      EXPECT_EQ(partial.decimals, partnew.decimals);
      const int expected = partnew.name == "BANKNAME"              ? 20
                           : (partnew.name == "FEE" && block == 2) ? 12
                                                                   : partnew.length;
      EXPECT_EQ(partial.length, expected);
    }
  }
}

TEST(Schema, IndexEntries) {
  const std::map<std::string_view, std::string_view> keys = {
      {"Billno.ntx", "bill_no+0"},
      {"Ownnme.ntx", "UPPER(OWN1)"},
      {"Proploc.ntx", "UPPER(ADDR_NAME+ADDR_NO)"},
      {"Arlmkey.ntx", "SWIS+UPPER(SBLKEY)"},
      {"S_b_l.ntx", "UPPER(SBLKEY)+SWIS"},
      {"Taxamt.ntx", "FILEKEY+TAXYR+DESCCODE"},
      {"Exmkey.ntx", "filekey+str(exmcode,5,0)"},
      {"Taxdtail.ntx", "filekey+\"\""},
      {"Partcde.ntx", "filekey+\"\""},
      {"PARTNEW.NTX", "FILEKEY"},
  };
  std::size_t seen = 0;
  for (const ExchangeTable& exchange : ExchangeTables()) {
    const TableSchema* s = &exchange.live;
    for (const IndexDef& index : s->indexes) {
      ++seen;
      ASSERT_TRUE(keys.contains(index.file)) << index.file;
      EXPECT_EQ(index.key, keys.at(index.file));
      EXPECT_EQ(rt::upperAscii(index.tag) + ".NTX", rt::upperAscii(index.file));
    }
  }
  EXPECT_EQ(seen, keys.size());
  EXPECT_EQ(kDaveSchema.indexes[0].file, "Billno.ntx");  // order 1
}

}  // namespace
}  // namespace tables
