// The FTP client's built-in upload with the main window as its owner, and the stored
// passwords the main window and the upload read: one that cannot be opened is empty and said.

#include <gtest/gtest.h>

#include <QTest>

#include "app/main_window.h"
#include "platform/rt/secret.h"
#include "tests/support/ftp_server.h"
#include "tests/support/gui/box_recorder.h"
#include "tests/support/temp_root.h"
#include "transfer/ftp_client/zq_ftp_win.h"
#include "transfer/transfer_policy.h"

namespace {

namespace fs = std::filesystem;

TEST(FtpClientOwner, TheBuiltInUploadReadsTheMainWindowsSettings) {
  test::TempRoot root;
  test::FtpServer server;
  root.write(root.workDir() / "Tax.Ini",
             "[Owner]\r\nTownName=Zab Town\r\n[Defaults]\r\nIP=" + server.host() + ":" +
                 std::to_string(server.port()) + "\r\n[Upload]\r\nUserName=" + server.user() +
                 "\r\nPassWord=" + rt::protect(server.password()) + "\r\n");
  root.write(root.drive('c') / "Taxes" / "DnLoad" / "Zab Town.zip", "archive bytes");
  fs::create_directory(server.root() / "VornaCo");
  app::StandardSDIWindow main;
  main.GetDataPaths();
  test::BoxRecorder boxes;

  // Opened with the main window as its owner and nothing else.
  transfer::ZQ_FTPWin win(&main);
  transfer::SetRetryPause(std::chrono::milliseconds(0));
  QTest::mouseClick(win.oCCFTPConnect->widget(), Qt::LeftButton);
  EXPECT_EQ(test::readFile(server.root() / "VornaCo" / "Zab Town.zip"), "archive bytes");
  EXPECT_TRUE(boxes.boxes().empty());

  // Settings the main window lacks are said, and nothing is sent.
  root.write(root.workDir() / "Tax.Ini", "[Owner]\r\nTownName=Zab Town\r\n");
  main.GetDataPaths();
  QTest::mouseClick(win.oCCFTPConnect->widget(), Qt::LeftButton);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text,
            "The town archive cannot be uploaded without the FTP server address (File Setup) "
            "and the upload account (Tax.Ini, section Upload, key UserName).");
}

// "enc:..." that does not open is never sent to the server as the password.
TEST(FtpClientOwner, AStoredPasswordThatCannotBeOpenedIsEmptyAndSaid) {
  test::TempRoot root;
  root.write(root.workDir() / "Tax.Ini",
             "[Owner]\r\nPassWord=enc:damaged\r\n[Upload]\r\nPassWord=enc:other\r\n");
  test::BoxRecorder boxes;
  app::StandardSDIWindow main;
  main.GetDataPaths();
  EXPECT_EQ(main.Settings().PassWord, "");
  EXPECT_EQ(transfer::readUploadAccount().passWord, "");
  ASSERT_EQ(boxes.boxes().size(), 2u);
  for (const auto& box : boxes.boxes())
    EXPECT_NE(box.text.find("Tax.Ini cannot be opened"), std::string::npos) << box.text;
}

// The upload account read from Tax.Ini by its lines; a value that would still break a command
// is refused by its field, and the server hears nothing.
TEST(FtpClientOwner, TheBuiltInUploadSendsNoCommandOfAnAccountValue) {
  test::TempRoot root;
  const fs::path log = root.path() / "commands.log";
  test::FtpServer server(std::vector<std::string>{"log=" + log.string()});
  const std::string address = server.host() + ":" + std::to_string(server.port());
  root.write(root.drive('c') / "Taxes" / "DnLoad" / "Zab Town.zip", "archive bytes");
  fs::create_directory(server.root() / "VornaCo");
  test::BoxRecorder boxes;
  const std::string owner = "[Owner]\r\nTownName=Zab Town\r\n[Defaults]\r\nIP=" + address;
  root.write(root.workDir() / "Tax.Ini", owner + "\n[Upload]\nUserName=" + server.user() +
                                             "\rDELE /Zab Town.zip\nPassWord=" + server.password() +
                                             "\x01\r\n");
  app::StandardSDIWindow main;
  main.GetDataPaths();
  transfer::ZQ_FTPWin win(&main);
  transfer::SetRetryPause(std::chrono::milliseconds(0));
  QTest::mouseClick(win.oCCFTPConnect->widget(), Qt::LeftButton);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(
      boxes.boxes()[0].text,
      "The upload password holds a tab, a line end or another control character, which an FTP "
      "command cannot carry. Nothing was sent to the server: change it in Tax.Ini, section "
      "Upload, key PassWord.");
  EXPECT_EQ(boxes.boxes()[0].text.find(server.password()), std::string::npos);
  EXPECT_FALSE(fs::exists(log)) << test::readFile(log);
  EXPECT_FALSE(fs::exists(server.root() / "VornaCo" / "Zab Town.zip"));
}

}  // namespace
