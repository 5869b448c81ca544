/*
 * Turns the server setting into a host and a port. The text is trimmed, then read in one of three
 * ways: "[v6]" or "[v6]:port", a "host:port" with exactly one colon, or, when it has none or
 * several colons, the whole text as the host with defaultPort.
 */
#include "platform/net/server_address.h"

#include <charconv>

#include "platform/rt/strings.h"

namespace net {
namespace {
std::optional<int> parsePort(std::string_view text) {
  int port = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  // The end check rejects trailing characters ("21x"), and empty text fails in from_chars itself;
  // a leading '+' or a space is not a number to from_chars either.
  if (ec != std::errc() || end != text.data() + text.size() || port < 1 || port > 65535)
    return std::nullopt;
  return port;
}
}  // namespace

std::optional<ServerAddress> ParseServerAddress(std::string_view text, int defaultPort) {
  const std::string trimmed = rt::AllTrim(std::string(text));
  std::string_view s = trimmed;
  ServerAddress address{std::string(s), defaultPort};
  if (s.starts_with('[')) {  // [v6] or [v6]:port
    const auto close = s.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // "[]" leaves an empty host, which is refused further down.
    address.host = std::string(s.substr(1, close - 1));
    const std::string_view rest = s.substr(close + 1);
    if (!rest.empty()) {
      if (!rest.starts_with(':')) return std::nullopt;
      auto port = parsePort(rest.substr(1));
      if (!port) return std::nullopt;
      address.port = *port;
    }
  } else if (const auto colon = s.find(':');
             colon != std::string_view::npos && s.find(':', colon + 1) == std::string_view::npos) {
    auto port = parsePort(s.substr(colon + 1));
    if (!port) return std::nullopt;
    address.host = std::string(s.substr(0, colon));
    address.port = *port;
  }
  // Empty for blank text, ":21" or "[]".
  if (address.host.empty()) return std::nullopt;
  return address;
}

}  // namespace net
