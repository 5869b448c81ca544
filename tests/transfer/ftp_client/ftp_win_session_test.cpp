// The FTP client windows' sessions in step with vsftpd. An upload stopped once its last byte
// has gone, before the server said that it stored the file (vsftpd taking files at 1 MB/s
// replies seconds later): the working file is removed, or a box names it, and the window's
// next requests get their own replies. A control connection the server closed while idle is
// opened again before any box.

#include <QTimer>
#include <algorithm>
#include <functional>
#include <sstream>

#include "platform/rt/secret.h"
#include "tests/support/gui/when_seen.h"
#include "tests/support/vsftpd_server.h"
#include "tests/transfer/ftp_client/ftp_win_fixture.h"
#include "transfer/owner_settings.h"
#include "transfer/transfer_policy.h"

namespace {

namespace fs = std::filesystem;

const std::string kOld = "last week's";

class FtpWinSessionTest : public test::FtpWinFixture {
 protected:
  FtpWinSessionTest() { transfer::SetRetryPause(std::chrono::milliseconds(10)); }

  // Types vsftpd's account and clicks "Connect", the remote box on the folder.
  static void connectTo(transfer::FtpWin& win, const test::VsftpdServer& vsftpd,
                        const std::string& folder) {
    win.oDCRemoteDir->TextValue(folder);
    win.oDCFTPServer->TextValue(vsftpd.host() + ":" + std::to_string(vsftpd.port()));
    win.oDCFTPUser->TextValue(vsftpd.user());
    click(win.oCCFTPConnect);
  }

  // vsftpd at 1 MB/s, DELE refused or not, with the old archive in `folder`.
  std::unique_ptr<test::VsftpdServer> rateLimited(bool deleteRefused, const std::string& folder) {
    std::vector<std::string> settings{"anon_max_rate=1000000"};
    if (deleteRefused) settings.push_back("cmds_denied=DELE");
    auto vsftpd = std::make_unique<test::VsftpdServer>(settings);
    root.write(vsftpd->writableFolder(folder) / "Middleton.zip", kOld);
    return vsftpd;
  }
  // The old archive stays; the working file is gone, or a box names it. Its removal is sent
  // once: a refusal is final.
  static void expectNothingLeftUnsaid(const std::vector<std::string>& commands,
                                      const fs::path& folder, const test::BoxRecorder& told,
                                      bool deleteRefused) {
    EXPECT_EQ(std::ranges::count_if(commands,
                                    [](const std::string& c) {
                                      return c.starts_with("DELE ") && c.ends_with(".zip.tmp");
                                    }),
              1);
    EXPECT_EQ(test::readFile(folder / "Middleton.zip"), kOld);
    EXPECT_EQ(fs::exists(folder / "Middleton.zip.tmp"), deleteRefused);
    if (deleteRefused) {
      ASSERT_EQ(told.boxes().size(), 1u);
      EXPECT_EQ(told.boxes()[0].text,
                "The upload of Middleton.zip was stopped; its working file Middleton.zip.tmp "
                "stays on the server: 550 Permission denied.");
    } else {
      EXPECT_TRUE(told.boxes().empty()) << told.boxes()[0].text;
    }
  }
};

TEST_F(FtpWinSessionTest, SendFileStoppedAfterTheLastByte) {
  root.write(work() / "Middleton.zip", std::string(3'000'000, 'm'));
  const struct {
    const char* name;
    std::function<void(transfer::FtpWin&)> stop;
  } stops[] = {
      {"Stop",
       [](transfer::FtpWin& w) { w.StopTransfer(transfer::FtpWin::AfterTransfer::Nothing); }},
      {"Disconnect", [](transfer::FtpWin& w) { click(w.oCCFTPDisconnect); }},
  };
  for (const bool deleteRefused : {true, false}) {
    for (const auto& stop : stops) {
      SCOPED_TRACE(std::string(stop.name) + (deleteRefused ? ", DELE refused" : ""));
      const auto vsftpd = rateLimited(deleteRefused, "Vorna");
      const fs::path vorna = vsftpd->root() / "Vorna";
      test::BoxRecorder told;
      auto win = open();
      connectTo(*win, *vsftpd, "/Vorna");
      ASSERT_TRUE(win->Connected());
      select(*win->oDCLocalBox, "Middleton.zip");
      const QProgressBar& bar = *win->oDCFTPBar;  // its last step waits for the server's word
      const test::WhenSeen stopping(
          "the progress bar at its last step",
          [&] { return bar.maximum() > 1 && bar.value() >= bar.maximum() - 1; },
          [&] { stop.stop(*win); });
      menu(*win->oDCLocalBox, "Send File");
      EXPECT_TRUE(stopping.ran());
      expectNothingLeftUnsaid(vsftpd->commands(), vorna, told, deleteRefused);
      if (stop.name == std::string("Stop")) {
        EXPECT_TRUE(win->Connected());
        EXPECT_EQ(win->oDCFTPStatus->TextValue(), "File not sent");
        if (!deleteRefused) {  // refilled after the stop
          EXPECT_EQ(rows(*win->oDCFileBox), (std::vector<std::string>{"[..]", "Middleton.zip"}));
        }
        click(win->oCCFTPDisconnect);  // the window's next request after the stop
        EXPECT_EQ(told.boxes().size(), deleteRefused ? 1u : 0u);
      }
      EXPECT_FALSE(win->Connected());
      EXPECT_LE(vsftpd->logins(), 2);  // the stopped connection may be given up once
    }
  }
}

// The same against a server that holds its reply to the store for 3 seconds.
TEST_F(FtpWinSessionTest, SendFileStoppedWhileTheServerHoldsItsReply) {
  root.write(work() / "Middleton.zip", std::string(3'000'000, 'm'));
  for (const bool deleteRefused : {true, false}) {
    SCOPED_TRACE(deleteRefused ? "DELE refused" : "DELE allowed");
    const fs::path log = root.path() / (deleteRefused ? "refused.log" : "allowed.log");
    std::vector<std::string> options{"hold-store=3", "log=" + log.string()};
    if (deleteRefused) options.push_back("when=DELE:550 Permission denied.");
    server = std::make_unique<test::FtpServer>(options);
    root.write(remote("Vorna") / "Middleton.zip", kOld);
    test::BoxRecorder told;
    auto win = open();
    win->oDCRemoteDir->TextValue("/Vorna");
    connect(*win, server->password());
    select(*win->oDCLocalBox, "Middleton.zip");
    // The server has written the whole file and closed it: it holds its reply from then on.
    const fs::path stored = remote("Vorna") / "Middleton.zip.tmp";
    const test::WhenSeen stopping(
        "the whole working file on the server",
        [&] {
          std::error_code error;
          return fs::file_size(stored, error) == 3'000'000 && !error;
        },
        [&] { win->StopTransfer(transfer::FtpWin::AfterTransfer::Nothing); });
    menu(*win->oDCLocalBox, "Send File");
    EXPECT_TRUE(stopping.ran());
    std::vector<std::string> commands;
    std::istringstream lines(test::readFile(log));
    for (std::string line; std::getline(lines, line);)
      commands.push_back(line.substr(0, line.find('\r')));
    expectNothingLeftUnsaid(commands, remote("Vorna"), told, deleteRefused);
    EXPECT_EQ(win->oDCFTPStatus->TextValue(), "File not sent");
    EXPECT_LE(std::ranges::count_if(commands,
                                    [](const std::string& c) { return c.starts_with("USER "); }),
              2);
  }
}

// A store the server breaks off on a full disk is told in the server's words, and the part
// it took goes.
TEST_F(FtpWinSessionTest, SendFileOnAFullDiskTellsTheServersReply) {
  root.write(work() / "Middleton.zip", std::string(3'000'000, 'm'));
  server = std::make_unique<test::FtpServer>(std::vector<std::string>{"full-disk=1000000"});
  test::BoxRecorder told;
  auto win = open();
  connect(*win, server->password());
  select(*win->oDCLocalBox, "Middleton.zip");
  menu(*win->oDCLocalBox, "Send File");
  ASSERT_EQ(told.boxes().size(), 1u);
  // pyftpdlib's own words for a full disk
  EXPECT_EQ(told.boxes()[0].text,
            "The upload of Middleton.zip failed: 426 None; transfer aborted.");
  EXPECT_EQ(win->oDCFTPStatus->TextValue(), "File not sent");
  EXPECT_FALSE(fs::exists(remote("Middleton.zip.tmp")));
}

// The built-in upload stopped with Escape once its bar is full.
TEST_F(FtpWinSessionTest, BuiltInUploadStoppedAfterTheLastByte) {
  struct Owner : gui::Window, transfer::SettingsOwner {
    explicit Owner(std::string server) : gui::Window(nullptr, new QWidget), server(server) {}
    std::string TaxDbfPath() const override { return "C:\\Taxes\\"; }
    std::string TownName() const override { return "Middleton"; }
    std::string ServerIP() const override { return server; }
    std::string server;
  };
  root.write(root.drive('c') / "Taxes" / "DnLoad" / "Middleton.zip", std::string(3'000'000, 'm'));
  for (const bool deleteRefused : {true, false}) {
    SCOPED_TRACE(deleteRefused ? "DELE refused" : "DELE allowed");
    const auto vsftpd = rateLimited(deleteRefused, "VornaCo");
    const fs::path folder = vsftpd->root() / "VornaCo";
    root.write(root.workDir() / "Tax.Ini", "[Upload]\r\nUserName=" + vsftpd->user() + "\r\n");
    Owner owner(vsftpd->host() + ":" + std::to_string(vsftpd->port()));
    test::BoxRecorder told;
    transfer::ZQ_FTPWin win(&owner);
    win.widget()->show();
    const test::WhenSeen stopping(
        "the progress bar full", [&] { return win.oDCFTPBar->value() == 100; },
        [&] { QTest::keyClick(win.widget(), Qt::Key_Escape); });
    click(win.oCCFTPConnect);
    EXPECT_TRUE(stopping.ran());
    expectNothingLeftUnsaid(vsftpd->commands(), folder, told, deleteRefused);
    EXPECT_FALSE(win.widget()->isVisible());
    EXPECT_LE(vsftpd->logins(), 2);
  }
}

TEST_F(FtpWinSessionTest, AListingAfterTheServersIdleLimitLogsInAgain) {
  test::VsftpdServer vsftpd({"idle_session_timeout=1"});
  root.write(vsftpd.writableFolder("Vorna") / "Middleton.zip", "12345");
  test::BoxRecorder told;
  auto win = open();
  connectTo(*win, vsftpd, "/Vorna");
  ASSERT_EQ(rows(*win->oDCFileBox), (std::vector<std::string>{"[..]", "Middleton.zip"}));
  ASSERT_TRUE(vsftpd.logged("\"421 Timeout.\"")) << "the server never closed the idle session";
  doubleClick(*win->oDCFileBox, "[..]");
  EXPECT_TRUE(told.boxes().empty()) << told.boxes()[0].text;
  EXPECT_EQ(rows(*win->oDCFileBox), (std::vector<std::string>{"[..]", "[Vorna]"}));
  EXPECT_EQ(vsftpd.logins(), 2);
}

}  // namespace
