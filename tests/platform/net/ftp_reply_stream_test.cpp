// A session's replies stay in step with its commands: a transfer stopped before its final
// reply leaves no reply behind for the next command, a refusal keeps the session (one login),
// a store the server aborts is told in the server's words, and a control connection the server
// closed while idle is opened again. Against vsftpd and the scripted server, set up as a
// provider may set them up.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/net/ftp.h"
#include "tests/support/ftp_server.h"
#include "tests/support/temp_root.h"
#include "tests/support/vsftpd_server.h"

namespace net {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kArchiveSize = 3'000'000;
const std::string kWorking = "/Vorna/Middleton.zip.tmp";

// One of the test's servers: where to log in, the files of the exchange folder, its logins.
struct Server {
  std::string host, user, password;
  int port = 0;
  fs::path exchange;                                   // "/Vorna/" on disk
  std::function<int()> logins;                         // how many logins the server saw
  std::function<std::vector<std::string>()> commands;  // the lines clients sent, in order
  std::shared_ptr<void> keepAlive;                     // the server process
};

Server vsftpd(std::vector<std::string> settings, int64_t fileSizeLimit = 0) {
  auto server = std::make_shared<test::VsftpdServer>(std::move(settings), fileSizeLimit);
  return {server->host(),
          server->user(),
          server->password(),
          server->port(),
          server->writableFolder("Vorna"),
          [server] { return server->logins(); },
          [server] { return server->commands(); },
          server};
}

bool sent(const std::vector<std::string>& commands, const std::string& verb) {
  return std::ranges::any_of(commands, [&](const std::string& line) {
    return line == verb || line.starts_with(verb + " ");
  });
}

class FtpReplyStreamTest : public ::testing::Test {
 protected:
  void connect(const Server& server) {
    ASSERT_TRUE(ftp.ConnectRemote(server.host, server.user, server.password, server.port))
        << ftp.ErrorMsg();
  }
  fs::path archive(int64_t size = kArchiveSize) {
    const fs::path path = local.path() / "Middleton.zip";
    local.write(path, std::string(static_cast<std::size_t>(size), 'z'));
    return path;
  }

  // The scripted server, its control lines logged to count the logins.
  Server scripted(std::vector<std::string> options) {
    const fs::path log = local.path() / ("commands" + std::to_string(++servers_) + ".log");
    options.push_back("log=" + log.string());
    auto server = std::make_shared<test::FtpServer>(std::move(options));
    fs::create_directory(server->root() / "Vorna");
    return {server->host(),
            server->user(),
            server->password(),
            server->port(),
            server->root() / "Vorna",
            [log] {
              return static_cast<int>(std::ranges::count_if(
                  test::loggedLines(log),
                  [](const std::string& line) { return line.starts_with("USER "); }));
            },
            [log] { return test::loggedLines(log); },
            server};
  }

  test::TempRoot local;
  CFtp ftp;
  int servers_ = 0;
};

// Stopped once the last byte has gone, while the server has not yet said that it stored the
// file (it still writes at its rate, or holds its reply): the next commands get their own
// replies. The server refuses DELE, so the working file stays and the delete says so.
TEST_F(FtpReplyStreamTest, StopAfterTheLastByteLeavesNoReplyForTheNextCommand) {
  const std::vector<std::pair<const char*, std::function<Server()>>> servers = {
      {"vsftpd at 1 MB/s",
       [] {
         return vsftpd({"anon_max_rate=1000000", "cmds_denied=DELE"});
       }},
      {"scripted, STOR's reply held 3 s", [this] {
         return scripted({"hold-store=3", "when=DELE:550 Permission denied."});
       }}};
  for (const auto& [name, start] : servers) {
    SCOPED_TRACE(name);
    const Server server = start();
    connect(server);
    bool stopped = false;
    EXPECT_FALSE(ftp.PutFile(archive(), kWorking, [&](int64_t done, int64_t total) {
      stopped = stopped || (total > 0 && done == total);
      return !stopped;
    }));
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(ftp.PutMadeFile());
    EXPECT_FALSE(ftp.DeleteFile(kWorking)) << "a removal believed from another command's reply";
    EXPECT_EQ(ftp.ErrorMsg().substr(0, 3), "550") << ftp.ErrorMsg();
    EXPECT_TRUE(ftp.Holds(kWorking).there()) << ftp.ErrorMsg();
    EXPECT_TRUE(fs::exists(server.exchange / "Middleton.zip.tmp"));
    const auto listing = ftp.Directory("/Vorna/");
    EXPECT_EQ(ftp.Error(), 0) << ftp.ErrorMsg();
    EXPECT_EQ(listing.size(), 1u);
    EXPECT_LE(server.logins(), 2);  // the stopped connection may be given up, once
    ftp.CloseRemote();
  }
}

// Each refusal is the answer to its command, and the session goes on: one login for them all.
TEST_F(FtpReplyStreamTest, RefusalsKeepTheSession) {
  const Server server = vsftpd({"cmds_denied=DELE,RNFR,MKD"});
  local.write(server.exchange / "Middleton.zip", "old");
  connect(server);
  EXPECT_FALSE(ftp.DeleteFile("/Vorna/Middleton.zip"));
  EXPECT_EQ(ftp.ErrorMsg(), "550 Permission denied.");
  EXPECT_FALSE(ftp.RenameFile("/Vorna/Middleton.zip", "/Vorna/Other.zip"));
  EXPECT_EQ(ftp.ErrorMsg(), "550 Permission denied.");
  EXPECT_FALSE(sent(server.commands(), "RNTO"));  // a rename refused at RNFR ends there
  EXPECT_FALSE(ftp.CreateDir("/Vorna/New"));
  EXPECT_FALSE(ftp.SetCurDir("/Missing"));
  EXPECT_TRUE(ftp.Holds("/Vorna/Absent.zip").notThere());
  ASSERT_TRUE(ftp.PutFile(archive(1000), "/Vorna/Middleton.zip.tmp")) << ftp.ErrorMsg();
  EXPECT_EQ(ftp.Holds("/Vorna/Middleton.zip.tmp").size, 1000);
  EXPECT_EQ(server.logins(), 1);

  // Refused at RNTO: the server took the old name.
  const Server noRenameTo = vsftpd({"cmds_denied=RNTO,SIZE,MDTM"});
  local.write(noRenameTo.exchange / "Middleton.zip", "old");
  connect(noRenameTo);
  EXPECT_FALSE(ftp.RenameFile("/Vorna/Middleton.zip", "/Vorna/Other.zip"));
  EXPECT_EQ(ftp.ErrorMsg(), "550 Permission denied.");
  EXPECT_EQ(ftp.Holds("/Vorna/Middleton.zip").size, 3);  // the listing's word, SIZE refused
  EXPECT_EQ(ftp.Directory("/Vorna/").size(), 1u);
  EXPECT_EQ(noRenameTo.logins(), 1);
}

// A store the server aborts is told in its reply, not as a closed connection, and the
// session goes on.
TEST_F(FtpReplyStreamTest, StoreAbortedByTheServerIsToldInItsWords) {
  const std::vector<std::tuple<const char*, std::function<Server()>, std::string>> servers = {
      {"vsftpd, files of 1 MB at most", [] { return vsftpd({}, 1'000'000); },
       "451 Failure writing to local file."},
      {"scripted, a full disk", [this] { return scripted({"full-disk=1000000"}); },
       "426 None; transfer aborted."}};  // pyftpdlib loses the system's words
  for (const auto& [name, start, reply] : servers) {
    SCOPED_TRACE(name);
    const Server server = start();
    connect(server);
    EXPECT_FALSE(ftp.PutFile(archive(), kWorking));
    EXPECT_EQ(ftp.ErrorMsg(), reply);
    EXPECT_TRUE(ftp.DeleteFile(kWorking)) << ftp.ErrorMsg();
    EXPECT_TRUE(ftp.Directory("/Vorna/").empty());
    EXPECT_EQ(ftp.Error(), 0) << ftp.ErrorMsg();
    ftp.CloseRemote();
  }
}

// The server closed the idle control connection ("421 Timeout."): the next request logs in
// again, once, and gets its answer.
TEST_F(FtpReplyStreamTest, IdleConnectionClosedByTheServerIsOpenedAgain) {
  const Server server = vsftpd({"idle_session_timeout=1"});
  local.write(server.exchange / "Middleton.zip", "12345");
  connect(server);
  const auto& vsftpd = *std::static_pointer_cast<test::VsftpdServer>(server.keepAlive);
  ASSERT_TRUE(vsftpd.logged("\"421 Timeout.\"")) << "the server never closed the idle session";
  const auto listing = ftp.Directory("/Vorna/*.zip");
  EXPECT_EQ(ftp.Error(), 0) << ftp.ErrorMsg();
  ASSERT_EQ(listing.size(), 1u);
  EXPECT_EQ(listing[0].size, 5);
  EXPECT_EQ(server.logins(), 2);
}

}  // namespace
}  // namespace net
