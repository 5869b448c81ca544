/*
 * Implements Value's typed accessors. Each accessor checks the alternative the variant holds and,
 * through the non-returning wrongType, raises an argument error when it is another type. The
 * numeric accessors accept both integers and floats. Equality compares numbers by value across the
 * two kinds and everything else by variant index and content. Empty decides blankness per type.
 */
#include "platform/rt/value.h"

#include <algorithm>
#include <cmath>

#include "platform/rt/error.h"

namespace rt {
namespace {
[[noreturn]] void wrongType(const char* wanted) {
  raise(EG_ARG, "BASE", "Value", std::string("argument error: ") + wanted + " expected");
}
}  // namespace

char Value::typeLetter() const {
  // The table is indexed by the variant's alternative index, which follows ValueType order;
  // integer and float both map to N. Adding an alternative without extending the table would index
  // past its end.
  static constexpr char kLetters[] = {'U', 'L', 'N', 'N', 'C', 'D', '#', 'A', 'B', 'O'};
  return kLetters[data_.index()];
}

bool Value::logic() const {
  if (!isLogic()) wrongType("logic");
  return std::get<bool>(data_);
}
// A float is truncated toward zero, NaN gives 0, and values beyond the 32-bit range clamp to its
// limits. For example, -2.7 gives -2 and 3e10 gives 2147483647.
int32_t Value::integer() const {
  if (isInteger()) return std::get<int32_t>(data_);
  if (type() == ValueType::Float) {
    const double value = std::trunc(std::get<Float>(data_).value);
    if (std::isnan(value)) return 0;
    return static_cast<int32_t>(std::clamp(value, double{std::numeric_limits<int32_t>::min()},
                                           double{std::numeric_limits<int32_t>::max()}));
  }
  wrongType("numeric");
}
double Value::number() const {
  if (isInteger()) return std::get<int32_t>(data_);
  if (type() == ValueType::Float) return std::get<Float>(data_).value;
  wrongType("numeric");
}
int Value::decimals() const {
  if (isInteger()) return 0;
  if (type() == ValueType::Float) return std::get<Float>(data_).decimals;
  wrongType("numeric");
}
uint64_t Value::exactDigits() const {
  if (isInteger()) return 0;
  if (type() == ValueType::Float) return std::get<Float>(data_).exactDigits;
  wrongType("numeric");
}
const std::string& Value::string() const {
  if (!isString()) wrongType("string");
  return std::get<std::string>(data_);
}
Date Value::date() const {
  if (!isDate()) wrongType("date");
  return std::get<Date>(data_);
}
const Symbol& Value::symbol() const {
  if (!isSymbol()) wrongType("symbol");
  return std::get<Symbol>(data_);
}
const ArrayRef& Value::array() const {
  if (!isArray()) wrongType("array");
  return std::get<ArrayRef>(data_);
}
const CodeBlockRef& Value::block() const {
  if (!isBlock()) wrongType("code block");
  return std::get<CodeBlockRef>(data_);
}
const ObjectRef& Value::object() const {
  if (!isObject()) wrongType("object");
  return std::get<ObjectRef>(data_);
}

Value Value::eval(std::span<const Value> args) const {
  return (*block())(args);
}

// Integer 2 and float 2.0 compare equal because numbers are handled first. Among the rest, variant
// equality compares the shared pointers themselves, so arrays, blocks and objects match only when
// they are the same instance.
bool operator==(const Value& a, const Value& b) {
  if (a.isNumeric() && b.isNumeric()) return a.number() == b.number();
  if (a.data_.index() != b.data_.index()) return false;
  return a.data_ == b.data_;
}

ArrayRef makeArray(std::initializer_list<Value> items) {
  return std::make_shared<Array>(items);
}
ArrayRef makeArray(std::size_t size) {
  return std::make_shared<Array>(size);
}
Value makeBlock(CodeBlock block) {
  return Value(std::make_shared<const CodeBlock>(std::move(block)));
}

bool Empty(const Value& value) {
  switch (value.type()) {
    case ValueType::Nil:
      return true;
    case ValueType::Logic:
      return !value.logic();
    case ValueType::Integer:
    case ValueType::Float:
      return value.number() == 0;
    case ValueType::String:
      // Text holding only spaces, tabs, CR and LF counts as empty, as does "".
      return value.string().find_first_not_of(" \t\r\n") == std::string::npos;
    case ValueType::Date:
      return value.date().empty();
    case ValueType::Symbol:
      return value.symbol().empty();
    case ValueType::Array:
      return value.array()->empty();
    case ValueType::Block:
    case ValueType::Object:
      return false;
  }
  return false;
}

}  // namespace rt
