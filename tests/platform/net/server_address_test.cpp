/*
 * Checks that ParseServerAddress trims blanks, takes port 21 when none is given, reads a bracketed
 * or bare IPv6 host whole, and refuses empty hosts, empty or non-numeric ports, ports 0 and 65536,
 * and unbalanced or trailing brackets.
 */
#include "platform/net/server_address.h"

#include <gtest/gtest.h>

namespace net {
namespace {

TEST(ServerAddress, HostWithAndWithoutPort) {
  struct Case {
    const char* text;
    const char* host;
    int port;
  } cases[] = {
      {"ftp.town.example", "ftp.town.example", 21},
      {" 10.0.0.5 ", "10.0.0.5", 21},
      {"127.0.0.1:2121", "127.0.0.1", 2121},
      {"[::1]:2121", "::1", 2121},
      {"[::1]", "::1", 21},
      {"::1", "::1", 21},
  };
  for (const auto& c : cases) {
    auto address = ParseServerAddress(c.text);
    ASSERT_TRUE(address) << c.text;
    EXPECT_EQ(address->host, c.host) << c.text;
    EXPECT_EQ(address->port, c.port) << c.text;
  }
}

TEST(ServerAddress, BadTextsAreRefused) {
  for (const char* text :
       {"", "   ", ":21", "host:", "host:0", "host:65536", "host:x1", "[::1", "[::1]x", "[]:21"})
    EXPECT_FALSE(ParseServerAddress(text)) << text;
}

}  // namespace
}  // namespace net
