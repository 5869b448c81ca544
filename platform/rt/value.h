#pragma once
// The run time's dynamic value: nil, logic, integer, float, string, date, symbol, array,
// code block or object. Arrays, blocks and objects are shared by reference, never copied.

#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/rt/date.h"
#include "platform/rt/symbol.h"

namespace rt {

class Value;
using Array = std::vector<Value>;
using ArrayRef = std::shared_ptr<Array>;

// Base of every object a value can hold (servers, windows, ...).
class Object {
 public:
  virtual ~Object() = default;
  virtual std::string className() const = 0;
};
using ObjectRef = std::shared_ptr<Object>;

using CodeBlock = std::function<Value(std::span<const Value> args)>;
using CodeBlockRef = std::shared_ptr<const CodeBlock>;

enum class ValueType { Nil, Logic, Integer, Float, String, Date, Symbol, Array, Block, Object };

struct Float {
  double value = 0;
  int decimals = 0;  // decimals shown by Str() and friends
  // For a number read from a text of more digits than a double carries: its magnitude times
  // 10^decimals exactly, so that Str at those decimals gives the text back; 0 otherwise.
  uint64_t exactDigits = 0;
  friend bool operator==(const Float&, const Float&) = default;
};

class Value {
 public:
  Value() = default;
  Value(bool b) : data_(b) {}
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>) Value(T i) {
    if (static_cast<long long>(i) >= std::numeric_limits<int32_t>::min() &&
        static_cast<long long>(i) <= std::numeric_limits<int32_t>::max() &&
        !(std::is_unsigned_v<T> && i > static_cast<T>(std::numeric_limits<int32_t>::max())))
      data_ = static_cast<int32_t>(i);
    else
      data_ = Float{static_cast<double>(i), 0};
  }
  Value(double d, int decimals = 2) : data_(Float{d, decimals}) {}
  Value(Float f) : data_(f) {}
  Value(const char* s) : data_(std::string(s)) {}
  Value(std::string s) : data_(std::move(s)) {}
  Value(std::string_view s) : data_(std::string(s)) {}
  Value(Date d) : data_(d) {}
  Value(Symbol s) : data_(std::move(s)) {}
  Value(ArrayRef a) : data_(std::move(a)) {}
  Value(CodeBlockRef b) : data_(std::move(b)) {}
  Value(ObjectRef o) : data_(std::move(o)) {}
  template <class T>
  requires std::derived_from<T, Object> Value(std::shared_ptr<T> o)
      : data_(ObjectRef(std::move(o))) {}

  ValueType type() const { return static_cast<ValueType>(data_.index()); }
  // The run time's type letter: U L N C D # A B O.
  char typeLetter() const;

  bool isNil() const { return type() == ValueType::Nil; }
  bool isLogic() const { return type() == ValueType::Logic; }
  bool isNumeric() const { return type() == ValueType::Integer || type() == ValueType::Float; }
  bool isInteger() const { return type() == ValueType::Integer; }
  bool isString() const { return type() == ValueType::String; }
  bool isDate() const { return type() == ValueType::Date; }
  bool isSymbol() const { return type() == ValueType::Symbol; }
  bool isArray() const { return type() == ValueType::Array; }
  bool isBlock() const { return type() == ValueType::Block; }
  bool isObject() const { return type() == ValueType::Object; }

  // Accessors raise an argument error (RuntimeError) on a value of another type.
  bool logic() const;
  int32_t integer() const;  // a float is truncated toward zero, within the 32-bit range
  double number() const;
  int decimals() const;          // 0 for an integer
  uint64_t exactDigits() const;  // Float::exactDigits; 0 for an integer
  const std::string& string() const;
  Date date() const;
  const Symbol& symbol() const;
  const ArrayRef& array() const;
  const CodeBlockRef& block() const;
  const ObjectRef& object() const;
  template <class T>
  std::shared_ptr<T> objectAs() const {
    return isObject() ? std::dynamic_pointer_cast<T>(std::get<ObjectRef>(data_)) : nullptr;
  }

  // Calls a code block with the given arguments.
  Value eval(std::span<const Value> args = {}) const;

  // Same type and value (numbers compare by value across integer and float; arrays,
  // blocks and objects by identity).
  friend bool operator==(const Value& a, const Value& b);

 private:
  std::variant<std::monostate, bool, int32_t, Float, std::string, Date, Symbol, ArrayRef,
               CodeBlockRef, ObjectRef>
      data_;
};

// A new shared array.
ArrayRef makeArray(std::initializer_list<Value> items = {});
ArrayRef makeArray(std::size_t size);  // of nils
Value makeBlock(CodeBlock block);

// Blank or empty text, 0, the empty date, false, nil, an empty array or symbol.
bool Empty(const Value& value);

}  // namespace rt
