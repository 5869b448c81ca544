// A download takes the file as the server holds it when the transfer starts, whatever a
// listing said minutes before; a Cancel during the login is told as a stop. Against the
// scripted server and vsftpd.

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "platform/net/ftp.h"
#include "tests/support/ftp_server.h"
#include "tests/support/temp_root.h"
#include "tests/support/vsftpd_server.h"

namespace net {
namespace {

namespace fs = std::filesystem;

// A server of the test: where to log in, its folder "/" on disk, and whether it has the last
// command of the login (PASS; USER for vsftpd's anonymous account, which takes no PASS).
struct Server {
  std::string host, user, password;
  int port = 0;
  fs::path root;
  std::function<bool()> heardPass;
  std::shared_ptr<void> keepAlive;
};

Server scripted(std::vector<std::string> options, const fs::path& log) {
  options.push_back("log=" + log.string());
  auto server = std::make_shared<test::FtpServer>(std::move(options));
  return {server->host(),
          server->user(),
          server->password(),
          server->port(),
          server->root(),
          [log] { return test::readFile(log).find("PASS ") != std::string::npos; },
          server};
}

Server vsftpd(std::vector<std::string> settings) {
  auto server = std::make_shared<test::VsftpdServer>(std::move(settings));
  const fs::path root = server->writableFolder("Vorna").parent_path();
  return {server->host(),
          server->user(),
          server->password(),
          server->port(),
          root,
          [server] {
            const auto commands = server->commands();
            return std::ranges::any_of(
                commands, [](const std::string& line) { return line.starts_with("USER"); });
          },
          server};
}

// The file listed at one size and rewritten at another before the download: it comes whole at
// the size the server tells at the transfer (its SIZE answer, or the RETR's opening reply
// where SIZE is refused), and progress is told that size. Where the server tells none, the
// listing's size is the bound, and bytes past it still fail the download.
TEST(FtpDownload, TakesTheFileAsTheServerHoldsItWhenItStarts) {
  test::TempRoot local;
  struct Case {
    const char* server;
    std::function<Server()> start;
    bool told = true;  // the server tells the size at the transfer
  } cases[] = {
      {"pyftpdlib, SIZE", [&] { return scripted({}, local.path() / "a.log"); }},
      {"pyftpdlib, 125 (N bytes)",
       [&] {
         return scripted({"no-size", "announce"}, local.path() / "b.log");
       }},
      {"vsftpd", [] { return vsftpd({}); }},
      {"pyftpdlib, no size told", [&] { return scripted({"no-size"}, local.path() / "c.log"); },
       false},
  };
  for (const Case& c : cases) {
    const Server server = c.start();
    fs::create_directories(server.root / "Vorna");
    for (const auto& [listed, now] : {std::pair{200'000, 300'000}, std::pair{400'000, 300'000}}) {
      SCOPED_TRACE(std::string(c.server) + ", listed " + std::to_string(listed));
      const fs::path remote = server.root / "Vorna" / "Middleton.zip";
      local.write(remote, std::string(listed, 'l'));
      const fs::path target = local.write(local.path() / "Middleton.zip", "earlier copy");
      CFtp ftp;
      ASSERT_TRUE(ftp.ConnectRemote(server.host, server.user, server.password, server.port))
          << ftp.ErrorMsg();
      const auto entries = ftp.Directory("/Vorna/*.zip");
      ASSERT_EQ(entries.size(), 1u);
      ASSERT_EQ(entries[0].size, listed);
      local.write(remote, std::string(now, 'n'));  // sent again by another office

      int64_t whole = -1;
      const bool done = ftp.GetFile(
          "/Vorna/Middleton.zip", target,
          [&](int64_t, int64_t total) {
            whole = total;
            return true;
          },
          entries[0].size);
      if (c.told) {
        ASSERT_TRUE(done) << ftp.ErrorMsg();
        EXPECT_EQ(fs::file_size(target), static_cast<uintmax_t>(now));
        EXPECT_EQ(whole, now);
      } else {
        EXPECT_FALSE(done);
        EXPECT_EQ(test::readFile(target), "earlier copy");
        const std::string sizes = listed < now ? "more than the 200,000" : "300,000 of the 400,000";
        EXPECT_NE(ftp.ErrorMsg().find(sizes + " bytes it listed for /Vorna/Middleton.zip"),
                  std::string::npos)
            << ftp.ErrorMsg();
      }
      EXPECT_FALSE(fs::exists(local.path() / "Middleton.zip.part"));
    }
  }
}

// Bytes past the size the RETR's opening reply told fail the download, said in those terms.
TEST(FtpDownload, BytesPastTheAnnouncedSizeFailTheDownload) {
  test::FtpServer server(std::vector<std::string>{"long=Easton.zip", "no-size", "announce"});
  test::TempRoot local;
  local.write(server.root() / "Easton.zip", std::string(1234, 'z'));
  const fs::path target = local.write(local.path() / "Easton.zip", "earlier copy");
  CFtp ftp;
  ASSERT_TRUE(ftp.ConnectRemote(server.host(), server.user(), server.password(), server.port()));
  EXPECT_FALSE(ftp.GetFile("/Easton.zip", target, {}, 5000));
  EXPECT_EQ(ftp.Error(), CURLE_FILESIZE_EXCEEDED);
  EXPECT_EQ(ftp.ErrorMsg(),
            "The server sent more than the 1,234 bytes it announced for /Easton.zip");
  EXPECT_EQ(test::readFile(target), "earlier copy");
}

// A Cancel while the server holds the login (it has the login's last command and has not
// answered): the connect
// ends as a stop, in the words of every stopped request, and nothing stays connected.
TEST(FtpConnect, ACancelDuringTheLoginIsAStop) {
  test::TempRoot local;
  const std::pair<const char*, std::function<Server()>> servers[] = {
      {"pyftpdlib", [&] { return scripted({"hold-login"}, local.path() / "held.log"); }},
      {"vsftpd", [] { return vsftpd({"delay_successful_login=60"}); }}};
  for (const auto& [name, start] : servers) {
    SCOPED_TRACE(name);
    const Server server = start();
    CFtp ftp;
    bool heard = false;
    EXPECT_FALSE(
        ftp.ConnectRemote(server.host, server.user, server.password, server.port,
                          [&](int64_t, int64_t) { return !(heard = server.heardPass()); }));
    EXPECT_TRUE(heard);
    EXPECT_TRUE(ftp.Stopped());
    EXPECT_EQ(ftp.ErrorMsg(), kStoppedText);
    EXPECT_FALSE(ftp.IsConnected());

    // A failure of its own is no stop.
    EXPECT_FALSE(ftp.ConnectRemote(server.host, server.user, server.password, test::closedPort()));
    EXPECT_FALSE(ftp.Stopped());
  }
}

}  // namespace
}  // namespace net
