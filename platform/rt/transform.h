#pragma once
// Formats a value through a picture: function letters after "@" (B, E, R, X, Z, !) and a
// template of 9 # X A ! , . and other characters taken literally.

#include <string>
#include <string_view>

#include "platform/rt/value.h"

namespace rt {

// Separators come from the program-wide locale; "@E" uses the European form ("." and ",").
std::string Transform(const Value& value, std::string_view picture);

}  // namespace rt
