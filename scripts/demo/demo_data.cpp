/*
 * Writes the demo's fixed tax records into the six exchange tables of a folder. appendTown opens
 * every table through a Tables holder. For each parcel it adds a kDave row and one or two bills
 * through appendBill. Each bill writes its levy rows, an exemption row when there is an exemption,
 * and the roll-year row; a part-paid current bill also writes two payment rows. Amounts are
 * rounded to cents at each levy and again at the bill total.
 */
#include "scripts/demo/demo_data.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/rt/strings.h"
#include "platform/rt/symbol.h"
#include "platform/rt/value.h"
#include "tables/core/table_server.h"
#include "tables/exchange.h"

namespace demo {
namespace {

constexpr Parcel kHome[] = {
    {"512489", "101.-1-1", "HARPER JOHN", "12", "MAIN ST", 145000, 32000, 30000, false},
    {"512489", "101.-1-2.1", "OKAFOR GRACE", "18", "MAIN ST", 212500, 41000, 0, true},
    {"512489", "102.3-2-7", "BELLWOOD FARMS LLC", "440", "RIVER RD", 389000, 150000, 0, false},
    {"512489", "103.-4-15", "NGUYEN LINDA", "7", "ORCHARD LN", 98700, 21000, 30000, true},
};

constexpr Parcel kEaston[] = {
    {"512401", "21.-1-3", "MARSH PETER", "3", "CHURCH ST", 176000, 38000, 30000, false},
    {"512401", "21.-1-4", "DELGADO ROSA", "5", "CHURCH ST", 154300, 35000, 0, true},
    {"512401", "22.2-1-9", "EASTON HARDWARE INC", "60", "STATE RTE 9", 301000, 80000, 0, false},
};

constexpr Parcel kWeston[] = {
    {"512689", "5.-2-11", "LINDQVIST ERIK", "221", "HILL RD", 132000, 45000, 30000, false},
    {"512689", "5.-2-12", "PATEL ANJALI", "225", "HILL RD", 187500, 52000, 0, true},
};

constexpr Town kHomeTown{"Middleton", kHome};
constexpr Town kNeighbours[] = {{"Easton", kEaston}, {"Weston", kWeston}};

struct Levy {
  std::string_view desc;
  std::string_view code;
  double rate;  // per 1,000 of taxable value
};

constexpr Levy kLevies[] = {
    {"COUNTY TAX", "CO", 7.51234},
    {"TOWN TAX", "TN", 3.21045},
    {"FIRE DISTRICT", "FD001", 1.0543},
};

constexpr int kBasicExemption = 41854;

// Rounds to two places with halves away from zero; for example, 1084.576 becomes 1084.58.
double cents(double amount) {
  return std::round(amount * 100) / 100;
}

using Row = std::initializer_list<std::pair<std::string_view, rt::Value>>;

using enum tables::Exchange;

// The six tables of one folder, open for appending; closed when it goes.
class Tables {
 public:
  // Opens each exchange table's live file under the folder and stores it at its part's index, so
  // add can find it by slot. If a table fails to open, the constructor throws, and the servers
  // already opened are destroyed with the member array.
  explicit Tables(std::string_view folder) {
    for (const tables::ExchangeTable& table : tables::ExchangeTables()) {
      const std::string file = std::string(folder) + std::string(table.live.fileName);
      auto& server = servers_[table.part];
      server = std::make_unique<tables::TableServer>(table.live, file, false, false);
      if (!server->Used()) throw std::runtime_error("cannot open " + file);
    }
  }
  // Appends a record, puts each named column and commits. A failed append throws and names the
  // server's class. Columns the row does not name are left as Append created them.
  void add(tables::Exchange slot, Row row) {
    tables::TableServer& server = *servers_[slot];
    if (!server.Append()) throw std::runtime_error("cannot append to " + server.className());
    for (const auto& [column, value] : row) server.Put(column, value);
    server.Commit();
  }

 private:
  std::unique_ptr<tables::TableServer> servers_[tables::kExchangeCount];
};

// SWIS + SBLKEY in capitals, the 26-character parcel key.
std::string parcelKey(const Parcel& p) {
  // For example, swis "512489" and sblKey "101.-1-1" give "512489101.-1-1" padded with blanks to
  // 26 characters.
  return rt::PadR(std::string(p.swis) + rt::upperAscii(p.sblKey), 26);
}

std::string streetLine(const Parcel& p) {
  return std::string(p.addrNo) + " " + std::string(p.street);
}

std::string cityLine(const Town& town) {
  return rt::upperAscii(town.name) + " NY";
}

// One bill of the parcel numbered `number` in its town: the roll-year row with its levies,
// its exemption and, when paid in part, its partial payment.
void appendBill(Tables& t, const Town& town, const Parcel& p, int number, int year,
                rt::Date today) {
  // A bill is current when its year is today's. billKey adds the year and "01" to the parcel key
  // and ties the levy, exemption and payment rows to one bill. The roll-year row is keyed by the
  // parcel key alone plus TAXYR.
  const bool current = year == today.year();
  const std::string fileKey = parcelKey(p);
  const std::string taxYear = std::to_string(year);
  const std::string billKey = fileKey + taxYear + "01";
  const int taxable = p.total - p.exemption;
  const double rise = current ? 1.0 : 0.97;  // last year's rates were a little lower

  double bill = 0;
  // For example, a current bill for HARPER JOHN has a taxable value of 115000 and gives 863.92,
  // 369.20 and 121.24, for a total of 1354.36.
  for (const Levy& levy : kLevies) {
    const double amount = cents(taxable * levy.rate * rise / 1000);
    bill += amount;
    t.add(kTaxes, {{"FILEKEY", billKey},
                   {"TAXAMT", rt::Value(amount, 2)},
                   {"DESC", levy.desc},
                   {"SPECODE", levy.code},
                   {"UNIT", rt::Value(double(taxable), 2)},
                   {"RATE", rt::Value(levy.rate * rise, 6)},
                   {"EXT_TYPE", "AV"}});
  }
  // The sum of the already rounded levies is rounded again so that floating error from the
  // additions does not reach the stored total.
  bill = cents(bill);
  if (p.exemption > 0)
    t.add(kExmpt, {{"FILEKEY", billKey}, {"EXMCODE", kBasicExemption}, {"EXMAMT", p.exemption}});

  // Last year's bills are paid in full by check; this year's are open or half paid in cash.
  const rt::Date paid =
      current ? std::max(rt::Date::fromYmd(year, 1, 2), today - 7) : rt::Date::fromYmd(year, 1, 28);
  const bool partial = current && p.partial;
  const bool open = current && !p.partial;
  const double half = cents(bill / 2);
  // An open bill owes the whole bill. A part-paid bill owes the bill less the half paid in cash;
  // for example, 1354.36 less 677.18 leaves 677.18. Last year's bills owe nothing.
  const double due = open ? bill : partial ? bill - half : 0.0;
  const rt::Date paidOn = open ? rt::Date() : paid;
  // BILL_NO is the year's last two digits followed by the parcel number in three digits, so 24 and
  // parcel 3 give 24003.
  t.add(kArlmyr, {{"FILEKEY", fileKey},
                  {"TAXYR", taxYear},
                  {"TOTAL", p.total},
                  {"LAND", p.land},
                  {"A0120", p.exemption > 0 ? 210 : 220},
                  {"ROLL_SECT", "1"},
                  {"TN_TAXABLE", taxable},
                  {"CO_TAXABLE", taxable},
                  {"DESCCODE", "01"},
                  {"HOMESTEAD", p.exemption > 0 ? "Y" : "N"},
                  {"BILLAMT", rt::Value(bill, 2)},
                  {"DESC1", "TOWN AND COUNTY TAX"},
                  {"TOTALTAX", rt::Value(due, 2)},
                  {"PAID_FLAG", open      ? "N"
                                : partial ? "P"
                                          : "Y"},
                  {"PAID_DATE", paidOn},
                  {"TELLER", open ? "" : "ANN"},
                  {"CHECKAMT", rt::Value(current ? 0.0 : bill, 2)},
                  {"CHECKNO", current ? "" : "1042"},
                  {"CASHAMT", rt::Value(partial ? half : 0.0, 2)},
                  {"OWN1", p.owner},
                  {"ADDR1", streetLine(p)},
                  {"ADDR2", cityLine(town)},
                  {"POST_DATE", paidOn},
                  {"TAXCODE", "TWN"},
                  {"ADDR_NO", p.addrNo},
                  {"ADDR_NAME", p.street},
                  {"BILL_NO", (year % 100) * 1000 + number}});
  // Only part-paid current bills get payment rows. The same payment is written to kPartial, under
  // numbered column names, and to kPartNew.
  if (!partial) return;
  t.add(kPartial, {{"FILEKEY", billKey},
                   {"TELLER1", "ANN"},
                   {"BILLAMT1", rt::Value(bill, 2)},
                   {"TOTALTAX1", rt::Value(due, 2)},
                   {"CASHAMT1", rt::Value(half, 2)},
                   {"DATEPAID1", paid},
                   {"TIMEPAID1", "10:15:00"},
                   {"DATEPOST1", paid}});
  t.add(kPartNew, {{"TELLER", "ANN"},
                   {"BILLAMT", rt::Value(bill, 2)},
                   {"TOTALTAX", rt::Value(due, 2)},
                   {"CASHAMT", rt::Value(half, 2)},
                   {"DATEPAID", paid},
                   {"TIMEPAID", "10:15:00"},
                   {"FILEKEY", billKey},
                   {"DATEPOST", paid}});
}

}  // namespace

const Town& homeTown() {
  return kHomeTown;
}

std::span<const Town> neighbourTowns() {
  return kNeighbours;
}

void appendTown(std::string_view folder, const Town& town, Years years, rt::Date today) {
  Tables t(folder);
  // Each parcel's number is its 1-based position in town.parcels. That number becomes BILL_NO in
  // the parcel row and feeds the bill numbers.
  for (int number = 1; const Parcel& p : town.parcels) {
    t.add(kDave, {{"SWIS", p.swis},
                  {"SBLKEY", p.sblKey},
                  {"SBLPRT", p.sblKey},
                  {"OWN1", p.owner},
                  {"ADDR1", streetLine(p)},
                  {"ADDR2", cityLine(town)},
                  {"ACRES", rt::Value(double(p.land) / 40000, 2)},
                  {"SCH_DIST", 512402},
                  {"BILL_NO", number},
                  {"ADDR_NO", p.addrNo},
                  {"ADDR_NAME", p.street},
                  {"FILEKEY", parcelKey(p)},
                  {"TOTAL", p.total}});
    // Last year's bill is always written; the current year's bill is written only with
    // Years::Both.
    appendBill(t, town, p, number, today.year() - 1, today);
    if (years == Years::Both) appendBill(t, town, p, number, today.year(), today);
    ++number;
  }
}

}  // namespace demo
