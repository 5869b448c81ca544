/*
 * Folds case for ASCII letters only and leaves every other byte as it is. Comparison and hashing
 * both use that one folding, so names that iequals finds equal also hash alike.
 */
#include "platform/rt/symbol.h"

namespace rt {
namespace {
char upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
}  // namespace

std::string upperAscii(std::string_view text) {
  std::string out(text);
  toUpperAscii(out);
  return out;
}

void toUpperAscii(std::string& text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i) text[i] = upper(text[i]);
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

std::size_t CaseInsensitiveHash::operator()(std::string_view s) const {
  std::size_t h = 1469598103934665603ull;  // FNV-1a
  // Each byte is upper-cased before it is mixed in, so "abc" and "ABC" hash the same; bytes
  // outside a–z mix in unchanged.
  for (char c : s) h = (h ^ static_cast<unsigned char>(upper(c))) * 1099511628211ull;
  return h;
}

}  // namespace rt
