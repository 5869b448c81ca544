// A server that allows one connection an address (vsftpd max_per_ip=1): a Send stopped while
// the server takes the file slowly ends its connection before the clean-up logs in again (the
// server's close awaited, and its refusal while it still counts that connection asked again),
// so the working file goes, and the next Send gets through.

#include <QTimer>
#include <chrono>

#include "tests/support/vsftpd_server.h"
#include "tests/transfer/ftp_client/ftp_win_fixture.h"
#include "transfer/transfer_policy.h"

namespace {

namespace fs = std::filesystem;
using transfer::FtpWin;

class FtpWinOneConnectionTest : public test::FtpWinFixture {};

// Calls `then` once the file is there (the window's events run meanwhile); fails after minutes.
void whenThere(const fs::path& file, std::function<void()> then,
               std::chrono::steady_clock::time_point end = std::chrono::steady_clock::now() +
                                                           std::chrono::minutes(2)) {
  QTimer::singleShot(5, [=] {
    if (fs::exists(file)) return then();
    if (std::chrono::steady_clock::now() > end) return ADD_FAILURE() << file << " never came";
    whenThere(file, then, end);
  });
}

TEST_F(FtpWinOneConnectionTest, AStoppedSendEndsItsConnectionBeforeTheCleanUpLogsIn) {
  transfer::SetRetryPause(std::chrono::milliseconds(0));  // no pause stands in for the wait
  test::VsftpdServer vsftpd({"max_per_ip=1", "anon_max_rate=1000000"});
  const fs::path vorna = vsftpd.writableFolder("Vorna");
  vsftpd.writeOwnFile(vorna / "Middleton.zip", "last week's");
  const std::string archive(4 << 20, 'n');
  root.write(work() / "Middleton.zip", archive);
  auto win = open();
  win->oDCRemoteDir->TextValue("/Vorna");
  win->oDCFTPServer->TextValue(vsftpd.host() + ":" + std::to_string(vsftpd.port()));
  win->oDCFTPUser->TextValue(vsftpd.user());
  win->oDCFTPPassword->TextValue(vsftpd.password());
  click(win->oCCFTPConnect);
  ASSERT_TRUE(win->Connected());

  select(*win->oDCLocalBox, "Middleton.zip");
  bool stopped = false;
  whenThere(vorna / "Middleton.zip.tmp", [&] {
    stopped = true;
    win->StopTransfer(FtpWin::AfterTransfer::Nothing);
  });
  menu(*win->oDCLocalBox, "Send File");
  ASSERT_TRUE(stopped);
  EXPECT_EQ(win->oDCFTPStatus->TextValue(), "File not sent");
  EXPECT_EQ(test::readFile(vorna / "Middleton.zip"), "last week's");
  EXPECT_FALSE(fs::exists(vorna / "Middleton.zip.tmp"));
  EXPECT_TRUE(boxes.boxes().empty()) << boxes.boxes()[0].text;

  select(*win->oDCLocalBox, "Middleton.zip");
  menu(*win->oDCLocalBox, "Send File");
  EXPECT_EQ(win->oDCFTPStatus->TextValue(), "File sent");
  EXPECT_EQ(test::readFile(vorna / "Middleton.zip"), archive);
  EXPECT_FALSE(fs::exists(vorna / "Middleton.zip.tmp"));
  EXPECT_TRUE(boxes.boxes().empty()) << boxes.boxes()[0].text;
  // The window's connection, and the one the clean-up opened once the stopped one had ended,
  // which the next Send used.
  EXPECT_EQ(vsftpd.logins(), 2) << vsftpd.log();
}

}  // namespace
