#pragma once
// The value types of typed column properties and the conversions between them and dynamic
// values.

#include <cstdint>
#include <string>

#include "platform/rt/date.h"
#include "platform/rt/value.h"

namespace tables {

enum class PropertyKind { String, Date, Float, Integer };

// C text, D date, N with decimals or 10 digits and more a float, shorter N a 32-bit integer.
constexpr PropertyKind kindOf(char type, int length, int decimals) {
  if (type == 'D') return PropertyKind::Date;
  if (type != 'N') return PropertyKind::String;
  return (decimals > 0 || length >= 10) ? PropertyKind::Float : PropertyKind::Integer;
}

template <PropertyKind>
struct PropertyTypeOf;
template <>
struct PropertyTypeOf<PropertyKind::String> {
  using type = std::string;
};
template <>
struct PropertyTypeOf<PropertyKind::Date> {
  using type = rt::Date;
};
template <>
struct PropertyTypeOf<PropertyKind::Float> {
  using type = double;
};
template <>
struct PropertyTypeOf<PropertyKind::Integer> {
  using type = int32_t;
};

template <char Type, int Length, int Decimals>
using PropertyType = typename PropertyTypeOf<kindOf(Type, Length, Decimals)>::type;

// The value as the kind: nil gives the empty value of the kind, a float and an integer
// convert into each other (a float is truncated); any other value raises EG_DATATYPE.
rt::Value convertTo(PropertyKind kind, int decimals, const rt::Value& value);

template <class T>
T fromValue(const rt::Value& value);
template <>
inline std::string fromValue<std::string>(const rt::Value& value) {
  return value.string();
}
template <>
inline rt::Date fromValue<rt::Date>(const rt::Value& value) {
  return value.date();
}
template <>
inline double fromValue<double>(const rt::Value& value) {
  return value.number();
}
template <>
inline int32_t fromValue<int32_t>(const rt::Value& value) {
  return value.integer();
}

inline rt::Value toValue(const std::string& v, int) {
  return rt::Value(v);
}
inline rt::Value toValue(rt::Date v, int) {
  return rt::Value(v);
}
inline rt::Value toValue(double v, int decimals) {
  return rt::Value(v, decimals);
}
inline rt::Value toValue(int32_t v, int) {
  return rt::Value(v);
}

}  // namespace tables
