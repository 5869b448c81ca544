#include "platform/net/http.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "tests/support/ftp_server.h"
#include "tests/support/temp_root.h"

namespace net {
namespace {

TEST(CHttp, FetchesFtpAddressesOnlyWhenAskedTo) {
  test::FtpServer server;
  test::TempRoot local;
  local.write(server.root() / "note.txt", "hello");
  const std::string url = "ftp://" + server.user() + ":" + server.password() + "@" + server.host() +
                          ":" + std::to_string(server.port()) + "/note.txt";

  CHttp http("agent", 8080, 3);
  EXPECT_EQ(http.Agent(), "agent");
  EXPECT_EQ(http.Port(), 8080);
  EXPECT_EQ(http.Flags(), 3u);
  EXPECT_FALSE(http.FtpRequest());
  // While FtpRequest is off, an ftp address gives an empty document and an unsupported-protocol
  // code.
  EXPECT_EQ(http.GetDocument(url), "");
  EXPECT_EQ(http.Error(), CURLE_UNSUPPORTED_PROTOCOL);

  http.FtpRequest(true);
  EXPECT_EQ(http.GetDocument(url), "hello") << http.ErrorMsg();
  EXPECT_EQ(http.Error(), 0);

  // Nothing listens on closedPort, so the fetch returns an empty document.
  EXPECT_EQ(http.GetDocument("http://127.0.0.1:" + std::to_string(test::closedPort()) + "/"), "");
  EXPECT_EQ(http.Error(), CURLE_COULDNT_CONNECT);
}

}  // namespace
}  // namespace net
