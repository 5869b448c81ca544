#pragma once
// The server setting: a host name or address with an optional port ("ftp.example",
// "10.0.0.5:2121", "[::1]:2121"). A bare IPv6 address is taken whole, without a port.

#include <optional>
#include <string>
#include <string_view>

namespace net {

struct ServerAddress {
  std::string host;
  int port = 21;
};

// Empty when the text names no host or its port is not a number from 1 to 65535.
std::optional<ServerAddress> ParseServerAddress(std::string_view text, int defaultPort = 21);

}  // namespace net
