/*
 * Lists every table class of the system as one TableCase row: the schema it is built from, the
 * file it opens by default, its label caption, its own column and index counts, its sharing
 * default, its open and PreInit variants, whether its columns are typed, and, where given, the
 * record width and label description. The open tests build parameterized suites from TableCases()
 * and filter them by variant. A derived table's row has zero columns and indexes because the tests
 * take those counts from the row of its base.
 */
#include "tests/tables/table_cases.h"

#include "tables/partial/partial.h"
#include "tables/partial/partnew.h"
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
#include "tables/reference/params.h"
#include "tables/reference/propclas.h"
#include "tables/reference/school.h"
#include "tables/reference/taxuser.h"
#include "tables/roll/arlmyr.h"
#include "tables/roll/dave.h"
#include "tables/roll/exmpt.h"
#include "tables/roll/taxes.h"
#include "tables/staging/autopay.h"
#include "tables/staging/libtmp.h"
#include "tables/staging/locnamefix.h"
#include "tables/staging/tarlm.h"
#include "tables/staging/tarlmyr.h"
#include "tables/staging/texmpt.h"
#include "tables/staging/tmp.h"
#include "tables/staging/ttaxes.h"

namespace tables {

// The array is a function-local static, so it is built once on the first call and the returned
// span stays valid for the rest of the run. The `using enum` lines let each row name the variant
// enumerators without qualification.
std::span<const TableCase> TableCases() {
  using enum OpenVariant;
  using enum PreInitVariant;
  // Fields run in TableCase order: schema, file, caption, columns, indexes, shared, open, preInit,
  // typed, then an optional width and description, which default to 0 and "" when a row stops
  // early. A shared value of std::nullopt leaves the choice to the exclusive switch: the tests
  // expect shared when the switch is off and exclusive when it is on.
  static const TableCase kCases[] = {
      // The roll and partial payment tables: the six a town archive carries.
      {&kDaveSchema, "Dave.DBF", "Dave", 30, 5, true, NetworkAware, Standard, false},
      {&kArlmyrSchema, "arlmyr.dbf", "arlmyr", 82, 1, true, NetworkAware, Standard, false},
      {&kExmptSchema, "Exmpt.dbf", "Exmpt", 4, 1, true, Plain, Standard, false},
      {&kTaxesSchema, "Taxes.dbf", "Taxes", 11, 1, true, Plain, Standard, false},
      {&kPartialSchema, "Partial.dbf", "Partial", 56, 1, true, Plain, Standard, false, 576},
      {&kPartnewSchema, "PARTNEW.DBF", "PARTNEW", 24, 1, true, NetworkAware, Standard, true, 310,
       "PARTNEW"},
      // PD.
      {&kArlmpdSchema, "ARLMPD.DBF", "Arlmpd", 82, 1, true, NetworkAware, Standard, false, 969},
      {&kExmptpdSchema, "Exmptpd.dbf", "Exmptpd", 4, 1, true, Plain, Standard, false},
      {&kTaxespdSchema, "Taxespd.dbf", "Taxespd", 11, 1, true, Plain, Standard, false},
      {&kPartpdSchema, "Partpd.dbf", "Partpd", 56, 1, true, Plain, Standard, false, 576},
      {&kPartpd2Schema, "PARTPD2.DBF", "PARTPD2", 24, 1, true, NetworkAware, Standard, true, 310,
       "PARTPD2"},
      // Payments, history and summaries.
      {&kPaymentSchema, "Payment.dbf", "Payment", 28, 2, true, NetworkAware, Standard, false},
      {&kRedopaySchema, "Payment.dbf", "Payment", 0, 0, true, Derived, Subfolder, false},
      {&kHistorySchema, "HISTORY.DBF", "History", 28, 0, true, NetworkAware, Standard, false},
      {&kTotalSchema, "Total.dbf", "Total", 20, 1, true, NetworkAware, Standard, true},
      {&kTotalpdSchema, "Totalpd.dbf", "Totalpd", 20, 1, true, NetworkAware, Standard, true},
      {&kKeytranSchema, "Keytran.dbf", "Keytran", 3, 1, true, Plain, Standard, false},
      {&kFrmSchema, "Frm.dbf", "Frm", 16, 0, true, Plain, Standard, false},
      {&kMemopadSchema, "Memopad.dbf", "Memopad", 2, 1, true, Plain, Standard, false, 96},
      // Reference and user tables.
      {&kExmlibSchema, "Exmlib.dbf", "Exmlib", 14, 1, true, Plain, Standard, false},
      {&kMuninameSchema, "Muniname.dbf", "Muniname", 26, 1, true, Plain, Standard, false},
      {&kSchoolSchema, "School.dbf", "School", 15, 1, true, Plain, Standard, false},
      {&kPropclasSchema, "Propclas.dbf", "Propclas", 3, 1, true, FileNameOnly, Standard, false},
      {&kParamsSchema, "Params.dbf", "Params", 11, 1, true, Plain, Standard, false},
      {&kTaxuserSchema, "taxuser.dbf", "TaxUser", 15, 1, true, Plain, ProgramFolder, false},
      // Staging.
      {&kLibtmpSchema, "Libtmp.dbf", "LibTmp", 3, 1, false, Plain, Standard, false, 100},
      {&kTarlmSchema, "Tarlm.dbf", "Tarlm", 29, 0, false, NetworkAware, Standard, true},
      {&kTarlmyrSchema, "Tarlmyr.dbf", "Tarlmyr", 80, 0, false, Plain, Standard, false},
      {&kTexmptSchema, "Texmpt.dbf", "Texmpt", 4, 0, true, Plain, Standard, false},
      {&kTtaxesSchema, "Ttaxes.dbf", "Ttaxes", 11, 0, false, Plain, Standard, false},
      {&kAutopaySchema, "200100020.dbf", "AutoPay", 21, 1, true, NetworkAware, GivenName, true},
      {&kLocnamefixSchema, "LocNameFix.dbf", "LocNameFix", 2, 1, std::nullopt, NetworkAware,
       Standard, false},
      {&kTmpSchema, "TMP.DBF", "TMP", 1, 0, std::nullopt, NetworkAware, Subfolder, true},
  };
  // The array converts to a span over all 33 rows. The counts per group are 6, 5, 8, 6 and 8.
  return kCases;
}

}  // namespace tables
