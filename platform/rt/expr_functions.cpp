/*
 * Holds the table of built-in functions of the expression language: each entry has a name, an
 * arity range and a call that checks its argument types, raising EG_ARG that names the function
 * and the 1-based argument. The parser finds an entry with findFunction, checks the arity and
 * builds a call node. Two optional fields let UPPER map text in place and let STR and STRZERO take
 * a lone field's width and decimals. Texts that functions build are capped at kMaxText.
 */
#include "platform/rt/expr_functions.h"

#include <algorithm>
#include <iterator>

#include "platform/rt/dates.h"
#include "platform/rt/error.h"
#include "platform/rt/expr_operators.h"
#include "platform/rt/numbers.h"
#include "platform/rt/strings.h"
#include "platform/rt/symbol.h"
#include "platform/rt/transform.h"

namespace rt::expr {
namespace {

using Args = std::span<const Value>;
constexpr int kMaxText = 65535;  // longest text a function builds

// i is 0-based and the message counts from 1, so a bad first argument to LEFT reads "as argument
// 1".
[[noreturn]] void argumentError(const char* fn, const char* wanted, std::size_t i) {
  raise(EG_ARG, "BASE", fn,
        std::string("argument error: ") + fn + " expects " + wanted + " as argument " +
            std::to_string(i + 1));
}

const std::string& text(Args a, std::size_t i, const char* fn) {
  if (!a[i].isString()) argumentError(fn, "a text", i);
  return a[i].string();
}
const Value& number(Args a, std::size_t i, const char* fn) {
  if (!a[i].isNumeric()) argumentError(fn, "a number", i);
  return a[i];
}
int whole(Args a, std::size_t i, const char* fn) {
  return number(a, i, fn).integer();
}
Date date(Args a, std::size_t i, const char* fn) {
  if (!a[i].isDate()) argumentError(fn, "a date", i);
  return a[i].date();
}
// A length for a text to build: no more than kMaxText.
int length(Args a, std::size_t i, const char* fn) {
  // SPACE(70000) raises EG_STROVERFLOW before any text is built.
  const int n = whole(a, i, fn);
  if (n > kMaxText) raise(EG_STROVERFLOW, "BASE", fn, "string overflow");
  return n;
}

// Numbers in expressions always use "." so that index keys do not follow the user's locale.
std::string str(Args a, const char* fn, std::string (*format)(const Value&, int, int, char)) {
  const Value& n = number(a, 0, fn);
  // With one argument, length and decimals both default from the number. With two, decimals are 0,
  // so STR(3.25, 6) shows no decimals. A third argument gives the decimals and is capped like a
  // length.
  const int len = a.size() > 1 ? length(a, 1, fn) : defaultStrLength(n);
  const int dec = a.size() > 2 ? length(a, 2, fn) : a.size() > 1 ? 0 : n.decimals();
  return format(n, len, dec, '.');
}

// PADR, PADL and PADC take texts, numbers and dates.
std::string padText(Args a, const char* fn) {
  // A number is formatted as STR formats it with its defaults, then stripped of leading blanks, so
  // the padding counts only its digits.
  if (a[0].isNumeric()) return LTrim(Str(a[0], defaultStrLength(a[0]), a[0].decimals(), '.'));
  if (a[0].isDate()) return DToC(a[0].date());
  return text(a, 0, fn);
}
char padFill(Args a, const char* fn) {
  if (a.size() < 3) return ' ';
  const std::string& fill = text(a, 2, fn);
  // An empty fill text falls back to a blank rather than failing.
  return fill.empty() ? ' ' : fill[0];
}

Value descend(const Value& v) {
  switch (v.type()) {
    case ValueType::String: {
      std::string out = v.string();
      // Each byte c becomes (256 - c) mod 256, which reverses byte order for descending keys: 'A'
      // (65) becomes 191 and 'B' (66) becomes 190, while a zero byte stays zero.
      for (char& c : out) c = static_cast<char>((256 - static_cast<unsigned char>(c)) & 0xFF);
      return out;
    }
    case ValueType::Integer:
    case ValueType::Float:
      return negate(v);
    case ValueType::Date:
      // A date turns into the negative of its Julian day number, which is a number, so later dates
      // sort first.
      return Value(-v.date().julian());
    case ValueType::Logic:
      return !v.logic();
    case ValueType::Nil:
      return v;
    default:
      argumentError("DESCEND", "a text, number, date or logic value", 0);
  }
}

Value replicate(Args a) {
  const std::string& part = text(a, 0, "REPLICATE");
  const int times = whole(a, 1, "REPLICATE");
  // The product is taken in long long so that a large count cannot overflow the check; a count of
  // zero or less skips it.
  if (times > 0 && static_cast<long long>(part.size()) * times > kMaxText)
    raise(EG_STROVERFLOW, "BASE", "REPLICATE", "string overflow");
  return Replicate(part, times);
}

// CHR takes the code modulo 256; ASC of an empty text is 0.
Value chr(Args a) {
  // CHR(321) gives the same character as CHR(65), since only the low eight bits are kept.
  return std::string(1, static_cast<char>(whole(a, 0, "CHR") & 0xFF));
}
Value asc(Args a) {
  const std::string& t = text(a, 0, "ASC");
  // The byte is read as unsigned, so codes above 127 come back as 128 to 255 rather than as
  // negative numbers.
  return static_cast<int32_t>(t.empty() ? 0 : static_cast<unsigned char>(t[0]));
}

Value len(Args a) {
  if (a[0].isArray()) return static_cast<int32_t>(a[0].array()->size());
  return Len(text(a, 0, "LEN"));
}

// Each entry ignores the record except RECNO and DELETED.
#define FN(body) \
  []([[maybe_unused]] Args a, [[maybe_unused]] const RecordContext& r) -> Value { return body; }

// findFunction searches this table linearly on an upper-cased key, so every name here must be
// upper case to be found.
const Function kFunctions[] = {
    {"ABS", 1, 1, FN(Abs(number(a, 0, "ABS")))},
    {"ALLTRIM", 1, 1, FN(AllTrim(text(a, 0, "ALLTRIM")))},
    {"ASC", 1, 1, FN(asc(a))},
    {"AT", 2, 2, FN(At(text(a, 0, "AT"), text(a, 1, "AT")))},
    {"CHR", 1, 1, FN(chr(a))},
    {"CTOD", 1, 1, FN(CToD(text(a, 0, "CTOD")))},
    {"DATE", 0, 0, FN(Today())},
    {"DAY", 1, 1, FN(Day(date(a, 0, "DAY")))},
    {"DELETED", 0, 0, FN(r.deleted())},
    {"DESCEND", 1, 1, FN(descend(a[0]))},
    {"DTOC", 1, 1, FN(DToC(date(a, 0, "DTOC")))},
    {"DTOS", 1, 1, FN(DToS(date(a, 0, "DTOS")))},
    {"EMPTY", 1, 1, FN(Empty(a[0]))},
    {"INT", 1, 1, FN(Int(number(a, 0, "INT")))},
    {"LEFT", 2, 2, FN(Left(text(a, 0, "LEFT"), whole(a, 1, "LEFT")))},
    {"LEN", 1, 1, FN(len(a))},
    {"LOWER", 1, 1, FN(Lower(text(a, 0, "LOWER")))},
    {"LTRIM", 1, 1, FN(LTrim(text(a, 0, "LTRIM")))},
    {"MONTH", 1, 1, FN(Month(date(a, 0, "MONTH")))},
    {"PADC", 2, 3, FN(PadC(padText(a, "PADC"), length(a, 1, "PADC"), padFill(a, "PADC")))},
    {"PADL", 2, 3, FN(PadL(padText(a, "PADL"), length(a, 1, "PADL"), padFill(a, "PADL")))},
    {"PADR", 2, 3, FN(PadR(padText(a, "PADR"), length(a, 1, "PADR"), padFill(a, "PADR")))},
    {"RECNO", 0, 0, FN(r.recordNumber())},
    {"REPLICATE", 2, 2, FN(replicate(a))},
    {"RIGHT", 2, 2, FN(Right(text(a, 0, "RIGHT"), whole(a, 1, "RIGHT")))},
    {"ROUND", 2, 2, FN(Round(number(a, 0, "ROUND"), whole(a, 1, "ROUND")))},
    {"RTRIM", 1, 1, FN(RTrim(text(a, 0, "RTRIM")))},
    {"SPACE", 1, 1, FN(Space(length(a, 0, "SPACE")))},
    {"STOD", 1, 1, FN(SToD(text(a, 0, "STOD")))},
    {"STR", 1, 3, FN(str(a, "STR", KeyStr)), nullptr, true},
    {"STRZERO", 1, 3, FN(str(a, "STRZERO", StrZero)), nullptr, true},
    {"SUBSTR", 2, 3,
     FN(a.size() > 2 ? SubStr(text(a, 0, "SUBSTR"), whole(a, 1, "SUBSTR"), whole(a, 2, "SUBSTR"))
                     : SubStr(text(a, 0, "SUBSTR"), whole(a, 1, "SUBSTR")))},
    {"TRANSFORM", 2, 2, FN(Transform(a[0], text(a, 1, "TRANSFORM")))},
    {"TRIM", 1, 1, FN(Trim(text(a, 0, "TRIM")))},
    {"UPPER", 1, 1, FN(Upper(text(a, 0, "UPPER"))), toUpperAscii},
    {"VAL", 1, 1, FN(Val(text(a, 0, "VAL")))},
    {"YEAR", 1, 1, FN(Year(date(a, 0, "YEAR")))},
};

#undef FN

}  // namespace

const Function* findFunction(std::string_view name) {
  // The name is upper-cased once, so upper, lower and mixed case find the same entry; the parser
  // turns a nullptr result into EG_NOFUNC.
  const std::string key = upperAscii(name);
  const auto it = std::find_if(std::begin(kFunctions), std::end(kFunctions),
                               [&](const Function& f) { return key == f.name; });
  return it == std::end(kFunctions) ? nullptr : it;
}

}  // namespace rt::expr
