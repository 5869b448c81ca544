#pragma once
// The program keeps texts and file names as bytes of the Windows code page 1252; the host
// names files in UTF-8. Conversions between the two live here.

#include <string>
#include <string_view>

namespace rt {

// The code point of a byte of the code page. The five bytes the page leaves unassigned keep
// their own value, so every byte survives a round trip.
char32_t ansiToUnicode(unsigned char byte);
// The byte of a code point, or -1 when the page has none.
int unicodeToAnsi(char32_t code);

std::string ansiToUtf8(std::string_view ansi);
// Characters outside the page become "?"; bytes that are not valid UTF-8 are taken as bytes
// of the page, so a name written by an older program still reads.
std::string utf8ToAnsi(std::string_view utf8);

}  // namespace rt
