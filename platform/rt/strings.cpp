/*
 * Implements the xBase-style text functions on byte strings with 1-based positions; counts passed
 * as int are clamped so that negative ones act as zero, and AsString turns a run-time Value into
 * display text by its type.
 */
#include "platform/rt/strings.h"

#include <algorithm>

#include "platform/rt/dates.h"
#include "platform/rt/numbers.h"
#include "platform/rt/symbol.h"

namespace rt {
namespace {
// A negative count becomes 0, so substr and resize never get a negative int turned into a huge
// size_t.
std::size_t clampCount(int count) {
  return count > 0 ? static_cast<std::size_t>(count) : 0;
}
}  // namespace

std::string PadR(std::string_view text, int length, char fill) {
  // Cuts, then fills: PadR("abc", 5, '.') gives "abc..", and PadR("abcdef", 3) gives "abc".
  std::string out(text.substr(0, clampCount(length)));
  out.resize(clampCount(length), fill);
  return out;
}

std::string PadL(std::string_view text, int length, char fill) {
  const std::size_t n = clampCount(length);
  // Keeps the rightmost n bytes: PadL("abcdef", 3) gives "def".
  if (text.size() >= n) return std::string(text.substr(text.size() - n));
  return std::string(n - text.size(), fill) + std::string(text);
}

std::string PadC(std::string_view text, int length, char fill) {
  const std::size_t n = clampCount(length);
  if (text.size() >= n) return std::string(text.substr(0, n));
  // An odd remainder goes to the right: "ab" centred in 5 with '.' gives ".ab..".
  const std::size_t left = (n - text.size()) / 2;
  return std::string(left, fill) + std::string(text) + std::string(n - text.size() - left, fill);
}

std::string RTrim(std::string_view text) {
  // Only spaces are trimmed, not tabs or line breaks.
  const std::size_t end = text.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1));
}
std::string Trim(std::string_view text) {
  return RTrim(text);
}
std::string LTrim(std::string_view text) {
  const std::size_t start = text.find_first_not_of(' ');
  return std::string(start == std::string_view::npos ? std::string_view() : text.substr(start));
}
std::string AllTrim(std::string_view text) {
  return LTrim(RTrim(text));
}

std::string Upper(std::string_view text) {
  return upperAscii(text);
}
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string SubStr(std::string_view text, int start) {
  return SubStr(text, start, Len(text));
}

std::string SubStr(std::string_view text, int start, int count) {
  const int size = Len(text);
  // Start 2 gives index 1; in a 5-byte text, start -2 gives index 3 (the last two bytes), and
  // start -9 is clamped to index 0.
  int from = start > 0 ? start - 1 : start < 0 ? std::max(size + start, 0) : 0;
  // A zero or negative count gives an empty text.
  if (from >= size || count <= 0) return {};
  return std::string(text.substr(static_cast<std::size_t>(from), clampCount(count)));
}

std::string Left(std::string_view text, int count) {
  return std::string(text.substr(0, clampCount(count)));
}

std::string Right(std::string_view text, int count) {
  // A count beyond the length gives the whole text.
  const std::size_t n = std::min(clampCount(count), text.size());
  return std::string(text.substr(text.size() - n));
}

std::string Space(int count) {
  return std::string(clampCount(count), ' ');
}

std::string Replicate(std::string_view text, int times) {
  std::string out;
  // A zero or negative times reserves nothing, and the loop appends nothing.
  out.reserve(text.size() * clampCount(times));
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

int At(std::string_view search, std::string_view text) {
  // An empty search gives 0, where find would report a match at the start.
  if (search.empty()) return 0;
  const std::size_t pos = text.find(search);
  return pos == std::string_view::npos ? 0 : static_cast<int>(pos) + 1;
}

int RAt(std::string_view search, std::string_view text) {
  if (search.empty()) return 0;
  const std::size_t pos = text.rfind(search);
  return pos == std::string_view::npos ? 0 : static_cast<int>(pos) + 1;
}

int Len(std::string_view text) {
  return static_cast<int>(text.size());
}

std::string StrTran(std::string_view text, std::string_view search, std::string_view replacement,
                    int start, int count) {
  if (search.empty()) return std::string(text);
  std::string out;
  int seen = 0;
  int replaced = 0;
  std::size_t from = 0;
  // Matches never overlap, because the search resumes after each one: in "aaaa" with search "a",
  // start 2 and count 2, the second and third are replaced and the other two are kept.
  for (std::size_t pos; (pos = text.find(search, from)) != std::string_view::npos;
       from = pos + search.size()) {
    out += text.substr(from, pos - from);
    const bool replace = ++seen >= start && (count < 0 || replaced < count);
    out += replace ? replacement : search;
    replaced += replace;
  }
  out += text.substr(from);
  return out;
}

std::string Stuff(std::string_view text, int start, int remove, std::string_view insert) {
  // A start of 0 or less inserts at the front, a start past the end appends, and remove is cut to
  // the bytes left after pos.
  const std::size_t pos = std::min(clampCount(start - 1), text.size());
  const std::size_t n = std::min(clampCount(remove), text.size() - pos);
  std::string out(text);
  out.replace(pos, n, insert);
  return out;
}

std::string AsString(const Value& value) {
  switch (value.type()) {
    case ValueType::Nil:
      return "NIL";
    case ValueType::Logic:
      return value.logic() ? ".T." : ".F.";
    case ValueType::Integer:
    case ValueType::Float:
      // Numbers lose any leading blanks that Str pads them with.
      return LTrim(Str(value));
    case ValueType::String:
      return value.string();
    case ValueType::Date:
      return DToC(value.date());
    case ValueType::Symbol:
      return value.symbol().key();
    case ValueType::Array:
      // An array shows only its element count, for example "{[3]}".
      return "{[" + std::to_string(value.array()->size()) + "]}";
    case ValueType::Block:
      return "{|| ... }";
    case ValueType::Object:
      return value.object() ? value.object()->className() : "NULL_OBJECT";
  }
  return {};
}

}  // namespace rt
