// The built-in upload stopped while it connects to a server that does not answer: a stop, told
// as none, not a connection that failed.

#include <QTimer>

#include "platform/rt/secret.h"
#include "tests/transfer/ftp_client/ftp_win_fixture.h"
#include "transfer/ftp_client/zq_ftp_win.h"
#include "transfer/owner_settings.h"

namespace {

class BuiltInUploadConnectTest : public test::FtpWinFixture {
 protected:
  // The main window as the upload sees it: a server that takes the connection and never
  // greets.
  class Owner : public gui::Window, public transfer::SettingsOwner {
   public:
    explicit Owner(int port) : gui::Window(nullptr, new QWidget), port_(port) {}
    std::string TaxDbfPath() const override { return "C:\\Taxes\\"; }
    std::string TownName() const override { return "Zab Town"; }
    std::string ServerIP() const override { return "127.0.0.1:" + std::to_string(port_); }

   private:
    int port_;
  };
};

TEST_F(BuiltInUploadConnectTest, AStopWhileItConnectsIsNoFailure) {
  test::SilentServer silent;
  root.write(root.workDir() / "Tax.Ini",
             "[Upload]\r\nUserName=clerk\r\nPassWord=" + rt::protect("secret") + "\r\n");
  root.write(root.drive('c') / "Taxes" / "DnLoad" / "Zab Town.zip", "archive bytes");
  Owner owner(silent.port());
  transfer::ZQ_FTPWin win(&owner);
  win.widget()->show();
  // Runs at the first pass of the window's events, which the connect lets run while it waits.
  bool stopped = false;
  QTimer::singleShot(0, [&] {
    stopped = true;
    win.CancelButton();
  });
  click(win.oCCFTPConnect);
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(boxes.boxes().empty()) << boxes.boxes()[0].text;
  EXPECT_FALSE(win.widget()->isVisible());
}

}  // namespace
