#pragma once
// Names matched without regard to letter case (ASCII), as the run time's symbols are.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace rt {

std::string upperAscii(std::string_view text);
// Upper-cases the ASCII letters of text from `from` on, in place.
void toUpperAscii(std::string& text, std::size_t from = 0);
bool iequals(std::string_view a, std::string_view b);

class Symbol {
 public:
  Symbol() = default;
  explicit Symbol(std::string_view name) : name_(name), key_(upperAscii(name)) {}

  // The name as it was written, and its case-folded form (upper case).
  const std::string& name() const { return name_; }
  const std::string& key() const { return key_; }
  bool empty() const { return key_.empty(); }

  friend bool operator==(const Symbol& a, const Symbol& b) { return a.key_ == b.key_; }
  friend bool operator<(const Symbol& a, const Symbol& b) { return a.key_ < b.key_; }

 private:
  std::string name_;
  std::string key_;
};

// Hash and equality for unordered containers keyed by names without regard to case.
struct CaseInsensitiveHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const;
};
struct CaseInsensitiveEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return iequals(a, b); }
};

}  // namespace rt

template <>
struct std::hash<rt::Symbol> {
  std::size_t operator()(const rt::Symbol& s) const { return std::hash<std::string>{}(s.key()); }
};
