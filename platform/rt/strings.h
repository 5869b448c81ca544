#pragma once
// The run time's text functions. Texts are bytes; positions are 1-based as in xBase.

#include <string>
#include <string_view>

#include "platform/rt/value.h"

namespace rt {

// Filled with `fill` or cut to `length` (PadR keeps the left part, PadL the right part).
std::string PadR(std::string_view text, int length, char fill = ' ');
std::string PadL(std::string_view text, int length, char fill = ' ');
std::string PadC(std::string_view text, int length, char fill = ' ');

std::string AllTrim(std::string_view text);
std::string Trim(std::string_view text);  // trailing blanks, as RTrim
std::string RTrim(std::string_view text);
std::string LTrim(std::string_view text);
std::string Upper(std::string_view text);  // ASCII letters only
std::string Lower(std::string_view text);

// A negative start counts from the end; 0 counts as 1; a start past the end gives "".
std::string SubStr(std::string_view text, int start);
std::string SubStr(std::string_view text, int start, int count);
std::string Left(std::string_view text, int count);
std::string Right(std::string_view text, int count);
std::string Space(int count);
std::string Replicate(std::string_view text, int times);

// Position of the first (last) occurrence of `search`, 0 when absent or empty.
int At(std::string_view search, std::string_view text);
int RAt(std::string_view search, std::string_view text);
int Len(std::string_view text);

// Replaces occurrences of `search` from the `start`-th one on, `count` of them (-1: all).
std::string StrTran(std::string_view text, std::string_view search,
                    std::string_view replacement = {}, int start = 1, int count = -1);
// Deletes `remove` bytes at `start` and inserts `insert` there.
std::string Stuff(std::string_view text, int start, int remove, std::string_view insert);

// Any value as text: a text as it is, numbers and dates as Str and DToC give them, logic as
// ".T."/".F.", nil as "NIL", a symbol by its name, other values by their type.
std::string AsString(const Value& value);

}  // namespace rt
