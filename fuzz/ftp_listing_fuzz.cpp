// Parses the input as a server's folder listing; every entry read must be a sound row.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/net/ftp_listing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  int skipped = -1;
  for (const auto& entry : net::parseListing(text, rt::Date::fromYmd(2026, 3, 10), &skipped)) {
    if (entry.name.empty() || entry.name.size() > net::kMaxListLine || entry.size < 0) std::abort();
  }
  if (skipped < 0) std::abort();
  return 0;
}
