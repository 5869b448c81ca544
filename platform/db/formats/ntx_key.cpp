/*
 * Turns runtime values into the fixed-width byte strings an NTX index compares. Numbers go through
 * numericKey: blanks and minus signs become zeros, and a negative number's digits are mirrored so
 * that byte order follows numeric order. Dates become eight digits and logic values one letter.
 * Every non-numeric key is blank-padded or cut to keySize. numericSeekKey reuses numericKey but
 * sends numbers too wide for the key before or after every stored key.
 */
#include "platform/db/formats/ntx_key.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "platform/rt/numbers.h"

namespace db {

std::string numericKey(const rt::Value& number, int len, int dec) {
  const std::optional<std::string> text = rt::NumberKeyText(number, len, dec);
  const bool negative = text ? text->find('-') != std::string::npos : number.number() < 0;
  std::string key;
  if (text) {
    key = *text;
    for (char& c : key)
      if (c == ' ' || c == '-') c = '0';
  } else {
    key.assign(static_cast<size_t>(std::max(len, 0)), '9');  // too wide: after every other key
    // With len 5 and dec 2 the point lands at index 2, giving "99.99".
    if (dec > 0 && dec < len) key[static_cast<size_t>(len - dec - 1)] = '.';
  }
  if (negative)
    for (char& c : key)
      if (c >= '0' && c <= '9') c = static_cast<char>(92 - c);
  return key;
}

std::string numericSeekKey(const rt::Value& number, int len, int dec) {
  if (rt::NumberKeyText(number, len, dec)) return numericKey(number, len, dec);
  return std::string(static_cast<size_t>(std::max(len, 0)), number.number() < 0 ? '\0' : '\xFF');
}

std::string encodeKey(const rt::Value& value, int keySize, int keyDecimals) {
  std::string key;
  switch (value.type()) {
    case rt::ValueType::String:
      key = value.string();
      break;
    case rt::ValueType::Integer:
    case rt::ValueType::Float:
      return numericKey(value, keySize, keyDecimals);
    case rt::ValueType::Date: {
      rt::Date d = value.date();
      if (d.empty()) {
        key.assign(8, ' ');
      } else {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04d%02d%02d", d.year() % 10000, d.month(), d.day());
        key = buf;
      }
      break;
    }
    case rt::ValueType::Logic:
      key = value.logic() ? "T" : "F";
      break;
    default:
      break;
  }
  // Numeric keys returned earlier and are never padded here.
  key.resize(static_cast<size_t>(keySize), ' ');
  return key;
}

char keyType(const rt::Value& value) {
  switch (value.type()) {
    case rt::ValueType::String:
      return 'C';
    case rt::ValueType::Integer:
    case rt::ValueType::Float:
      return 'N';
    case rt::ValueType::Date:
      return 'D';
    case rt::ValueType::Logic:
      return 'L';
    default:
      return 'U';
  }
}

}  // namespace db
