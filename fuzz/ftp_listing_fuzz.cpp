// Parses the input as a server's folder listing; every entry read must be a sound row, and
// a name it lists is held in the folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/ftp_listing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  int skipped = -1;
  std::vector<std::string> unread;
  const auto entries = net::parseListing(text, rt::Date::fromYmd(2026, 3, 10), &skipped, &unread);
  for (const auto& entry : entries) {
    if (entry.name.empty() || entry.name.size() > net::kMaxListLine || entry.size < 0) std::abort();
    // Every listed name is held, read either way, whatever bytes it holds.
    if (!net::mayHold(entries, unread, entry.wire, false) ||
        !net::mayHold(entries, unread, entry.wire, true))
      std::abort();
  }
  if (skipped < 0) std::abort();
  return 0;
}
