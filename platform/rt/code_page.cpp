/*
 * Converts text between the single-byte code page and UTF-8. kHigh gives the code points of the
 * bytes 0x80 to 0x9F, and every other byte is its own code point. decodeUtf8 is the one strict
 * reader of UTF-8, shared by utf8ToAnsi and isUtf8. fromLocale first brings a locale text to UTF-8
 * through iconv, then down to the page.
 */
#include "platform/rt/code_page.h"

#include <iconv.h>
#include <langinfo.h>

#include <array>
#include <cstring>

namespace rt {
namespace {

// Code points of the bytes 0x80-0x9F; the rest of the page equals Latin-1. 0 = unassigned.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Writes at most three bytes, since every code that ansiToUnicode gives lies below 0x10000; 0xE9,
// for example, becomes 0xC3 0xA9.
void appendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// Decodes one UTF-8 sequence at text[i]; its length, or 0 when it is not valid UTF-8.
std::size_t decodeUtf8(std::string_view text, std::size_t i, char32_t& code) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
  const unsigned char lead = byte(0);
  std::size_t length = lead < 0x80                   ? 1
                       : lead >= 0xF0 && lead < 0xF5 ? 4
                       : lead >= 0xE0                ? 3
                       : lead >= 0xC2                ? 2
                                                     : 0;
  if (length == 0 || i + length > text.size()) return 0;
  code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(k) & 0x3F);
  }
  const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  // Rejects overlong forms, code points past 0x10FFFF and surrogates. For example, E0 80 80
  // decodes to 0, which is below 0x800, so it gives 0.
  if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

char32_t ansiToUnicode(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F && kHigh[byte - 0x80]) return kHigh[byte - 0x80];
  return byte;
}

int unicodeToAnsi(char32_t code) {
  if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) return static_cast<int>(code);
  for (std::size_t i = 0; i < kHigh.size(); ++i)
    if (kHigh[i] ? kHigh[i] == code : code == 0x80 + i) return static_cast<int>(0x80 + i);
  return -1;
}

std::string ansiToUtf8(std::string_view ansi) {
  std::string out;
  out.reserve(ansi.size());
  for (unsigned char c : ansi) appendUtf8(out, ansiToUnicode(c));
  return out;
}

std::string utf8ToAnsi(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t code = 0;
    std::size_t length = decodeUtf8(utf8, i, code);
    if (length == 0) {
      // An invalid byte is copied alone, so a valid sequence right after it still decodes.
      out.push_back(utf8[i++]);
      continue;
    }
    int byte = unicodeToAnsi(code);
    out.push_back(byte < 0 ? '?' : static_cast<char>(byte));
    i += length;
  }
  return out;
}

bool isUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t code = 0;
    const std::size_t length = decodeUtf8(text, i, code);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

bool pageHolds(std::string_view utf8) {
  // A character outside the page becomes "?" and reads back as "?", so such a text does not hold.
  // Invalid UTF-8 bytes also come back as different bytes.
  return ansiToUtf8(utf8ToAnsi(utf8)) == utf8;
}

std::string fromLocale(std::string_view text) {
  const std::string codeset = nl_langinfo(CODESET);
  // Only the exact name "UTF-8" skips iconv; every other codeset name goes through it.
  if (codeset == "UTF-8") return utf8ToAnsi(text);
  iconv_t toUtf8 = iconv_open("UTF-8", codeset.c_str());
  if (toUtf8 == reinterpret_cast<iconv_t>(-1)) return std::string(text);
  std::string in(text), out(in.size() * 4 + 4, '\0');
  char* from = in.data();
  char* to = out.data();
  std::size_t left = in.size(), room = out.size();
  // iconv returns (size_t)-1 on any failure, including input that is invalid in the locale's
  // encoding or output that runs out of room.
  const bool whole = iconv(toUtf8, &from, &left, &to, &room) != static_cast<std::size_t>(-1);
  iconv_close(toUtf8);
  if (!whole) return std::string(text);  // not in the locale's encoding after all: as bytes
  // room is what iconv left unwritten, so this trims out to the converted text.
  out.resize(out.size() - room);
  return utf8ToAnsi(out);
}

std::string systemErrorText(int code) {
  char buffer[256];
  // The returned pointer is used rather than the buffer, because this form of strerror_r may
  // return a static text and leave the buffer untouched.
  return fromLocale(strerror_r(code, buffer, sizeof buffer));
}

}  // namespace rt
