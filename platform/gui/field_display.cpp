/*
 * Rebuilds the shown text of numeric and logical fields from the characters the record stores.
 * storedFieldText checks that the server is a DbServer positioned on a record with a field spec,
 * then hands the stored text to numberText or logicText by the spec's type letter.
 */
#include "platform/gui/field_display.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/db/servers/db_server.h"
#include "platform/db/servers/field_spec.h"
#include "platform/rt/locale.h"

namespace gui {
namespace {

bool allDigits(std::string_view text) {
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// A number as stored ("  -12.50", "0123"): sign, whole digits without leading zeros, the
// locale's decimal separator and exactly `decimals` decimals; nothing for text that is not
// such a number.
std::optional<std::string> numberText(std::string_view stored, int decimals) {
  const std::size_t first = stored.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  // Cuts trailing blanks; find_last_not_of cannot fail here because a non-blank was found above.
  stored = stored.substr(first, stored.find_last_not_of(' ') - first + 1);
  bool negative = false;
  if (stored.front() == '-' || stored.front() == '+') {
    negative = stored.front() == '-';
    stored.remove_prefix(1);
  }
  const std::size_t point = stored.find('.');
  std::string_view whole = stored.substr(0, point);
  std::string fraction(point == std::string_view::npos ? "" : stored.substr(point + 1));
  // A lone sign or "." leaves both parts empty and is refused, as are more decimals than the field
  // has.
  if ((whole.empty() && fraction.empty()) || !allDigits(whole) || !allDigits(fraction) ||
      fraction.size() > static_cast<std::size_t>(decimals))
    return std::nullopt;
  // Pads the decimals to the field's count: "1.5" with 2 decimals gives "50".
  fraction.resize(static_cast<std::size_t>(decimals), '0');
  // std::min covers an all-zero whole part, where find_first_not_of gives npos; "0123" becomes
  // "123".
  whole.remove_prefix(std::min(whole.find_first_not_of('0'), whole.size()));
  // A negative zero such as "-0.00" loses its sign and shows as 0, the separator and 00.
  const bool zero = whole.empty() && fraction.find_first_not_of('0') == std::string::npos;
  std::string text = negative && !zero ? "-" : "";
  text += whole.empty() ? std::string_view("0") : whole;
  return fraction.empty() ? text : text + rt::currentLocale().decimalSeparator + fraction;
}

std::string logicText(char stored) {
  switch (std::toupper(static_cast<unsigned char>(stored))) {
    case 'T':
    case 'Y':
      return "T";
    case 'F':
    case 'N':
      return "F";
    default:
      return "";
  }
}

}  // namespace

std::optional<std::string> storedFieldText(db::DataServer& server, int field) {
  // Only a DbServer has StoredText; any other server gives nothing.
  auto* table = dynamic_cast<db::DbServer*>(&server);
  const auto descriptor = server.DataField(field);
  if (!table || server.EoF() || !descriptor || !descriptor->FieldSpec()) return std::nullopt;
  const db::FieldSpec& spec = *descriptor->FieldSpec();
  if (spec.ValType() == 'N') return numberText(table->StoredText(field), spec.Decimals());
  if (spec.ValType() == 'L') {
    const std::string stored = table->StoredText(field);
    // An empty stored value reads as a blank, which shows as "".
    return logicText(stored.empty() ? ' ' : stored.front());
  }
  return std::nullopt;
}

}  // namespace gui
