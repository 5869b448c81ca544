#pragma once
// The run time's number functions.

#include <optional>
#include <string>
#include <string_view>

#include "platform/rt/value.h"

namespace rt {

// Right-aligned number text. Without a length, a number takes 10 characters (20 from ten
// whole digits on), plus 1 + its decimals; a length without decimals means 0 decimals. Rounds half
// away from zero; a number too wide for the length gives `length` asterisks. The decimal separator
// is the locale's unless one is given.
std::string Str(const Value& number);
std::string Str(const Value& number, int length);
std::string Str(const Value& number, int length, int decimals);
std::string Str(const Value& number, int length, int decimals, char decimalSeparator);
// As Str(number, length, decimals) with leading zeros ("-" first for a negative number).
std::string StrZero(const Value& number, int length, int decimals = 0);
std::string StrZero(const Value& number, int length, int decimals, char decimalSeparator);
// A number as a numeric field of that length and decimals holds it: Str with "." as the
// decimal point (half away from zero, no negative zero); nullopt when it does not fit.
std::optional<std::string> NumberFieldText(const Value& number, int length, int decimals);
// As the other programs' STR() and index keys give a number: Str, but a number with decimals
// and more than 15 significant digits is taken as the double it is, to 16 significant digits
// rounded half away from zero, not by the digits a field stores (stored 97425937833279.62 is
// held as ...279.625 and gives ...279.63); a whole number keeps its digits.
std::string KeyStr(const Value& number, int length, int decimals, char decimalSeparator);
// KeyStr with "."; nullopt when it does not fit.
std::optional<std::string> NumberKeyText(const Value& number, int length, int decimals);
// The length Str(number) takes.
int defaultStrLength(const Value& number);

// The number a text begins with (blanks skipped), with as many decimals as the text shows;
// 0 when there is none. Reads the locale's decimal separator and ".".
Value Val(std::string_view text);

Value Round(const Value& number, int decimals);  // half away from zero
Value Int(const Value& number);                  // toward zero
Value Abs(const Value& number);

}  // namespace rt
