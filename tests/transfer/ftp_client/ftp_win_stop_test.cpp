// A Send stopped while the server takes the file slowly leaves no working file of its own
// unsaid, whether the stop came alone, from "Disconnect", from the close box or from the
// program's end, and whether the server lets the working file be deleted or not.

#include <QWindow>
#include <functional>

#include "platform/gui/app.h"
#include "platform/gui/window.h"
#include "tests/support/gui/when_seen.h"
#include "tests/transfer/ftp_client/ftp_win_fixture.h"
#include "transfer/transfer_policy.h"

namespace {

namespace fs = std::filesystem;
using transfer::FtpWin;

class FtpWinStopTest : public test::FtpWinFixture {};

TEST_F(FtpWinStopTest, AStoppedSendRemovesItsWorkingFileOrABoxNamesIt) {
  transfer::SetRetryPause(std::chrono::milliseconds(10));
  const std::string old = "last week's";
  root.write(work() / "Middleton.zip", std::string(4 << 20, 'n'));
  const struct {
    const char* name;
    std::function<void(FtpWin&)> stop;
  } stops[] = {
      {"Stop", [](FtpWin& w) { w.StopTransfer(FtpWin::AfterTransfer::Nothing); }},
      {"Disconnect", [](FtpWin& w) { click(w.oCCFTPDisconnect); }},
      {"close box", [](FtpWin& w) { w.widget()->windowHandle()->close(); }},
  };
  for (const bool deleteRefused : {false, true}) {
    for (const auto& stop : stops) {
      SCOPED_TRACE(std::string(stop.name) + (deleteRefused ? ", DELE refused" : ""));
      std::vector<std::string> options{"slow-store"};
      if (deleteRefused) options.push_back("reply=DELE:550 Not allowed");
      server = std::make_unique<test::FtpServer>(options);
      fs::create_directory(remote("Vorna"));
      root.write(remote("Vorna") / "Middleton.zip", old);
      test::BoxRecorder told;
      auto win = open();
      win->oDCRemoteDir->TextValue("/Vorna");
      connect(*win, server->password());
      ASSERT_TRUE(win->Connected());
      select(*win->oDCLocalBox, "Middleton.zip");
      const test::WhenSeen stopping(
          "the working file on the server",
          [&] { return fs::exists(remote("Vorna") / "Middleton.zip.tmp"); },
          [&] { stop.stop(*win); });
      menu(*win->oDCLocalBox, "Send File");
      EXPECT_TRUE(stopping.ran());
      EXPECT_EQ(test::readFile(remote("Vorna") / "Middleton.zip"), old);
      EXPECT_EQ(fs::exists(remote("Vorna") / "Middleton.zip.tmp"), deleteRefused);
      if (deleteRefused) {
        ASSERT_EQ(told.boxes().size(), 1u);
        EXPECT_EQ(told.boxes()[0].text,
                  "The upload of Middleton.zip was stopped; its working file Middleton.zip.tmp "
                  "stays on the server: 550 Not allowed");
      } else {
        EXPECT_TRUE(told.boxes().empty()) << told.boxes()[0].text;
      }
      // Then the window does what the stop asked for.
      EXPECT_EQ(win->Connected(), stop.name != std::string("Disconnect"));
      EXPECT_EQ(win->widget()->isVisible(), stop.name != std::string("close box"));
      if (stop.name == std::string("Stop")) {
        EXPECT_EQ(win->oDCFTPStatus->TextValue(), "File not sent");
      }
    }
  }
}

// The main window closed during a Send: the Send stops and its working file goes before the
// program ends.
TEST_F(FtpWinStopTest, TheProgramsEndStopsASendAndItsWorkingFileGoes) {
  server = std::make_unique<test::FtpServer>(std::vector<std::string>{"slow-store"});
  root.write(remote("Middleton.zip"), "last week's");
  root.write(work() / "Middleton.zip", std::string(4 << 20, 'n'));
  gui::App app;
  gui::Window main(nullptr, new QWidget);
  main.QuitOnClose(true);
  main.Show();
  auto win = open();
  connect(*win, server->password());
  select(*win->oDCLocalBox, "Middleton.zip");
  QTimer::singleShot(0, [&] { win->FTPPutFile(); });
  const test::WhenSeen ending(
      "the working file on the server", [&] { return fs::exists(remote("Middleton.zip.tmp")); },
      [&] { main.EndWindow(); });
  app.Exec();
  EXPECT_TRUE(ending.ran());
  EXPECT_TRUE(gui::programEnding());
  EXPECT_EQ(test::readFile(remote("Middleton.zip")), "last week's");
  EXPECT_FALSE(fs::exists(remote("Middleton.zip.tmp")));
  EXPECT_TRUE(boxes.boxes().empty());
}

}  // namespace
