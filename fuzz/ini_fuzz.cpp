// Writes one key into an INI file made of the input and reads it back: the value written
// reads back (blanks and matching quotes removed, as reading does), another key keeps its
// value, a refused write leaves the file as it was, and writing the same again changes nothing.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "fuzz/fuzz_file.h"
#include "platform/rt/profile.h"
#include "platform/rt/symbol.h"

namespace {

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == text.npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string asRead(std::string_view value) {
  value = trimmed(value);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return std::string(value);
}

std::string readBack(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string section = input.ConsumeRandomLengthString(40);
  const std::string key = input.ConsumeRandomLengthString(40);
  const std::string value = input.ConsumeRandomLengthString(80);
  const std::string otherSection = input.ConsumeRandomLengthString(40);
  const std::string otherKey = input.ConsumeRandomLengthString(40);
  const std::string content = input.ConsumeRemainingBytesAsString();
  const std::string file = fuzz::writeInput(
      "fuzz.ini", reinterpret_cast<const uint8_t*>(content.data()), content.size());

  const bool sameKey = rt::iequals(trimmed(section), trimmed(otherSection)) &&
                       rt::iequals(trimmed(key), trimmed(otherKey));
  const std::optional<std::string> otherBefore = rt::profileValue(file, otherSection, otherKey);
  if (!rt::WritePrivateProfileString(section, key, value, file)) {
    if (readBack(file) != content) std::abort();  // refused, yet changed
    return 0;
  }
  if (rt::GetPrivateProfileString(section, key, "\x01", file, value.size() + 2) != asRead(value))
    std::abort();
  if (!sameKey && rt::profileValue(file, otherSection, otherKey) != otherBefore) std::abort();
  const std::string written = readBack(file);
  if (!rt::WritePrivateProfileString(section, key, value, file) || readBack(file) != written)
    std::abort();
  return 0;
}
