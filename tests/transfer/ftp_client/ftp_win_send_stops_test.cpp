// A Send stopped at any step of the upload is told as a stop, not as a failure: no box, the
// server's earlier file as it was, no working file left.

#include <QTimer>
#include <chrono>
#include <functional>

#include "tests/transfer/ftp_client/ftp_win_fixture.h"
#include "transfer/transfer_policy.h"

namespace {

namespace fs = std::filesystem;
using transfer::FtpWin;

class FtpWinSendStopsTest : public test::FtpWinFixture {};

// Calls `then` once the server's command log holds `line` (the window's events run meanwhile);
// fails after minutes.
void whenHeard(const fs::path& log, const std::string& line, std::function<void()> then,
               std::chrono::steady_clock::time_point end = std::chrono::steady_clock::now() +
                                                           std::chrono::minutes(2)) {
  QTimer::singleShot(5, [=] {
    if (fs::exists(log) && test::readFile(log).find(line) != std::string::npos) return then();
    if (std::chrono::steady_clock::now() > end) return ADD_FAILURE() << line << " never came";
    whenHeard(log, line, then, end);
  });
}

TEST_F(FtpWinSendStopsTest, AStopAtAnyStepIsToldAsAStop) {
  transfer::SetRetryPause(std::chrono::milliseconds(200));
  const fs::path log = root.path() / "commands.log";
  root.write(work() / "Middleton.zip", std::string(1 << 20, 'n'));
  const struct {
    const char* step;
    std::vector<std::string> options;
    std::string heard;  // the command at which the stop comes
  } steps[] = {
      {"the name's check", {}, "SIZE /Middleton.zip.tmp"},
      {"the store", {"slow-store"}, "STOR /Middleton.zip.tmp"},
      {"the pause after a busy store", {"once=STOR:450 File busy"}, "STOR /Middleton.zip.tmp"},
      {"the pause after a busy rename", {"reply=RNTO:450 Busy"}, "RNTO /Middleton.zip"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.step);
    fs::remove(log);
    std::vector<std::string> options = step.options;
    options.push_back("log=" + log.string());
    server = std::make_unique<test::FtpServer>(options);
    root.write(remote("Middleton.zip"), "last week's");
    test::BoxRecorder told;
    auto win = open();
    connect(*win, server->password());
    ASSERT_TRUE(win->Connected());
    select(*win->oDCLocalBox, "Middleton.zip");
    bool stopped = false;
    whenHeard(log, step.heard, [&] {
      stopped = true;
      win->StopTransfer(FtpWin::AfterTransfer::Nothing);
    });
    menu(*win->oDCLocalBox, "Send File");
    EXPECT_TRUE(stopped);
    EXPECT_EQ(win->oDCFTPStatus->TextValue(), "File not sent");
    EXPECT_EQ(test::readFile(remote("Middleton.zip")), "last week's");
    EXPECT_FALSE(fs::exists(remote("Middleton.zip.tmp")));
    EXPECT_TRUE(told.boxes().empty()) << told.boxes()[0].text;
  }
}

}  // namespace
