#pragma once
// Index keys as the bytes NTX files store: character keys as they are, numbers as zero-filled
// text ordered by value, dates as YYYYMMDD, logic values as T or F.

#include <string>

#include "platform/rt/value.h"

namespace db {

// The numeric key of width len with dec decimals: the number's text as the other programs key
// it (rt::NumberKeyText), zero-filled; negative numbers are mapped so that byte order is numeric
// order. A number too wide for the key gets the widest key (negative: the most negative).
std::string numericKey(const rt::Value& number, int len, int dec);
// The key a Seek of the number looks for: its numeric key where it fits; a number too wide
// for the key gets a key before (negative) or after (positive) every number's key, which no
// entry matches.
std::string numericSeekKey(const rt::Value& number, int len, int dec);
// A value as a key of keySize bytes (character keys padded with blanks or cut).
std::string encodeKey(const rt::Value& value, int keySize, int keyDecimals);
// The type letter of a key value: C, N, D or L; 'U' for other values.
char keyType(const rt::Value& value);

}  // namespace db
