#pragma once
// The program keeps texts and file names as bytes of the Windows code page 1252; the host
// names files in UTF-8, and the system and the libraries speak the locale's encoding.
// Conversions between them live here.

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
// True when the text is valid UTF-8 throughout (plain ASCII is).
bool isUtf8(std::string_view text);
// True when the page holds the UTF-8 text exactly: utf8ToAnsi loses nothing of it, and
// ansiToUtf8 gives it back byte for byte.
bool pageHolds(std::string_view utf8);

// A text of the system or a library (an errno text, a libcurl or libzip message) in the
// locale's encoding, as the program keeps texts. Such texts enter the program here, once.
std::string fromLocale(std::string_view text);
// The system's text for an errno value, through fromLocale.
std::string systemErrorText(int code);

}  // namespace rt
