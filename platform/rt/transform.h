#pragma once
// Formats a value through a picture: function letters after "@" (B left-justifies numbers,
// E European separators, R inserts a text template's other characters, Z blanks a zero,
// ! upper case) and, after a blank, a template of 9 # X A N ! , . with other characters
// taken literally.

#include <string>
#include <string_view>

#include "platform/rt/value.h"

namespace rt {

// Separators come from the program-wide locale; "@E" uses the European form ("." and ",").
std::string Transform(const Value& value, std::string_view picture);

}  // namespace rt
