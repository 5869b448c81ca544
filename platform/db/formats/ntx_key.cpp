#include "platform/db/formats/ntx_key.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace db {

std::string numericKey(double value, int len, int dec) {
  char buf[80];
  auto r = std::to_chars(buf, buf + sizeof buf, std::abs(value), std::chars_format::fixed, dec);
  size_t n = static_cast<size_t>(r.ptr - buf);
  bool negative =
      value < 0 && std::string_view(buf, n).find_first_not_of("0.") != std::string::npos;
  std::string key;
  if (r.ec != std::errc() || n > static_cast<size_t>(len) || !std::isfinite(value)) {
    key.assign(len, '9');  // too wide: after (or, negative, before) every other key
    if (dec > 0 && dec < len) key[len - dec - 1] = '.';
  } else {
    key.assign(len - n, '0');
    key.append(buf, n);
  }
  if (negative)
    for (char& c : key)
      if (c >= '0' && c <= '9') c = static_cast<char>(92 - c);
  return key;
}

std::string encodeKey(const rt::Value& value, int keySize, int keyDecimals) {
  std::string key;
  switch (value.type()) {
    case rt::ValueType::String:
      key = value.string();
      break;
    case rt::ValueType::Integer:
    case rt::ValueType::Float:
      return numericKey(value.number(), keySize, keyDecimals);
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
