// The FTP client's transfers as the user runs them: accented names both ways on both kinds
// of server, the status line after each command, the server's words in error boxes,
// "Disconnect", "OK", Escape and the close box during a transfer, the user's own ".part", and the
// base window's built-in upload of the town archive.

#include "transfer/ftp_client/zq_ftp_win.h"

#include <QWindow>
#include <functional>

#include "platform/rt/secret.h"
#include "tests/support/gui/box_recorder.h"
#include "tests/support/gui/when_seen.h"
#include "tests/transfer/ftp_client/ftp_win_fixture.h"
#include "transfer/transfer_policy.h"

namespace {

namespace fs = std::filesystem;

class FtpClientTransfersTest : public test::FtpWinFixture {
 protected:
  // Files in the local folder whose names end in ".part".
  std::vector<fs::path> partFiles() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(work()))
      if (entry.path().string().ends_with(".part")) found.push_back(entry.path());
    return found;
  }
  static bool shows(const transfer::MyListView& list, const std::string& name) {
    const auto names = rows(list);
    return std::find(names.begin(), names.end(), name) != names.end();
  }
};

TEST_F(FtpClientTransfersTest, AccentedNamesComeDownAndGoUpWhole) {
  for (const bool utf8 : {true, false}) {
    SCOPED_TRACE(utf8 ? "UTF-8 server" : "code page server");
    server = utf8 ? std::make_unique<test::FtpServer>()
                  : std::make_unique<test::FtpServer>(std::vector<std::string>{"no-utf8"});
    root.write(remote("Z\u00fcrich.txt"), "zurich");
    root.write(work() / "\u00dcber.txt", "uber");
    auto win = open();
    connect(*win, server->password());
    EXPECT_TRUE(shows(*win->oDCFileBox, "Z\xfcrich.txt"));
    select(*win->oDCFileBox, "Z\xfcrich.txt");
    menu(*win->oDCFileBox, "Receive File");
    EXPECT_EQ(win->oDCFTPStatus->TextValue(), "File received");
    EXPECT_EQ(test::readFile(work() / "Z\u00fcrich.txt"), "zurich");

    select(*win->oDCLocalBox,
           "\xdc"
           "ber.txt");
    menu(*win->oDCLocalBox, "Send File");
    EXPECT_EQ(win->oDCFTPStatus->TextValue(), "File sent");  // after the list's refresh too
    EXPECT_EQ(test::readFile(remote("\u00dc"
                                    "ber.txt")),
              "uber");
    EXPECT_TRUE(shows(*win->oDCFileBox,
                      "\xdc"
                      "ber.txt"));
    EXPECT_TRUE(boxes.boxes().empty());
    fs::remove(work() / "Z\u00fcrich.txt");
    fs::remove(work() / "\u00dcber.txt");
  }
}

// A server's refusal is shown in its words with the action and the file named; a 421 that
// closes the connection is the server's word, never a stall.
TEST_F(FtpClientTransfersTest, ErrorBoxesCarryTheServersReplyWithTheActionAndTheFile) {
  root.write(remote("gone.txt"), "g");
  auto win = open();
  connect(*win, server->password());
  select(*win->oDCFileBox, "gone.txt");
  fs::remove(remote("gone.txt"));
  win->FTPDeleteFile();
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_TRUE(boxes.boxes()[0].text.starts_with("Could not delete gone.txt: 550 "))
      << boxes.boxes()[0].text;

  // A refused listing is no empty folder.
  for (const std::string reply :
       {"421 Service not available, closing control connection", "450 Folder busy"}) {
    SCOPED_TRACE(reply);
    server = std::make_unique<test::FtpServer>(std::vector<std::string>{"reply=LIST:" + reply});
    test::BoxRecorder listed;
    auto refused = open();
    connect(*refused, server->password());
    ASSERT_EQ(listed.boxes().size(), 1u);
    EXPECT_EQ(listed.boxes()[0].text, "Could not list /: " + reply);
    EXPECT_EQ(refused->oDCFTPStatus->TextValue(), "Could not list /");
  }

  server = std::make_unique<test::FtpServer>(
      std::vector<std::string>{"reply=STOR:452 Insufficient storage space."});
  root.write(work() / "up.bin", "up");
  test::BoxRecorder sent;
  auto full = open();
  connect(*full, server->password());
  select(*full->oDCLocalBox, "up.bin");
  full->FTPPutFile();
  ASSERT_EQ(sent.boxes().size(), 1u);
  EXPECT_EQ(sent.boxes()[0].text, "The upload of up.bin failed: 452 Insufficient storage space.");
  EXPECT_EQ(full->oDCFTPStatus->TextValue(), "File not sent");
}

// A ".part" of the user's own (or one a server listed and an earlier Receive brought) is
// never removed nor written: the download works under a name no file has.
TEST_F(FtpClientTransfersTest, TheUsersOwnPartFileIsNeverTouched) {
  root.write(remote("a.txt"), "fresh");
  root.write(work() / "a.txt.part", "the user's own file");
  auto win = open();
  connect(*win, server->password());
  select(*win->oDCFileBox, "a.txt");
  win->FTPGetFile();
  EXPECT_EQ(test::readFile(work() / "a.txt"), "fresh");
  EXPECT_EQ(test::readFile(work() / "a.txt.part"), "the user's own file");
  EXPECT_EQ(partFiles(), std::vector<fs::path>{work() / "a.txt.part"});
  EXPECT_TRUE(boxes.boxes().empty());
}

// A file still being written on the server: SIZE tells fewer bytes than RETR brings. Not in
// the listing, it is received against the size the server told, fails and keeps the
// earlier file.
TEST_F(FtpClientTransfersTest, AFileGrowingUnderTheDownloadIsNotTakenAsWhole) {
  server = std::make_unique<test::FtpServer>(std::vector<std::string>{"long=grown.txt"});
  root.write(work() / "grown.txt", "earlier");
  test::BoxRecorder told;
  auto win = open();
  connect(*win, server->password());
  root.write(remote("grown.txt"), std::string(10000, 'g'));  // after the listing
  EXPECT_TRUE(win->GetLowLevel("grown.txt", 10000));
  EXPECT_EQ(test::readFile(work() / "grown.txt"), "earlier");
  EXPECT_EQ(win->oDCFTPStatus->TextValue(), "Could not receive file grown.txt");
  ASSERT_EQ(told.boxes().size(), 1u);
  EXPECT_EQ(told.boxes()[0].text,
            "Could not receive grown.txt: the server sent more than the 10,000 bytes its SIZE "
            "answer gave for grown.txt");
  EXPECT_TRUE(partFiles().empty());
}

// A server that ends the file early, never ends it (SIZE refused), sends it twice over (while
// SIZE gives its size, which it then quotes), or closes the connection under it: the download
// fails against the listed size, says so, and the earlier file stays.
TEST_F(FtpClientTransfersTest, ADownloadOfAnotherSizeThanListedFailsAndKeepsTheEarlierFile) {
  const std::string dropped =
      "the connection closed after 5,000 of the 10,000 bytes it listed for odd.txt";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"short=odd.txt"}, "the server sent 5,000 of the 10,000 bytes it listed for odd.txt"},
      {{"endless=odd.txt"}, "the server sent more than the 10,000 bytes it listed for odd.txt"},
      {{"long=odd.txt"},
       "the server sent more than the 10,000 bytes its SIZE answer gave for odd.txt"},
      {{"drop=odd.txt"}, dropped},
      {{"drop=odd.txt", "no-epsv"}, dropped}};  // not the refusal the client got over
  for (const auto& [options, why] : cases) {
    SCOPED_TRACE(options.back());
    server = std::make_unique<test::FtpServer>(options);
    root.write(remote("odd.txt"), std::string(10000, 'h'));
    root.write(work() / "odd.txt", "earlier");
    test::BoxRecorder told;
    auto win = open();
    connect(*win, server->password());
    select(*win->oDCFileBox, "odd.txt");
    win->FTPGetFile();
    EXPECT_EQ(test::readFile(work() / "odd.txt"), "earlier");
    EXPECT_EQ(win->oDCFTPStatus->TextValue(), "Could not receive file odd.txt");
    ASSERT_EQ(told.boxes().size(), 1u);
    EXPECT_EQ(told.boxes()[0].text, "Could not receive odd.txt: " + why);
    EXPECT_TRUE(partFiles().empty());
  }
}

// "Disconnect", "OK", Escape and the close box during a download that stalls stop it at
// once, leave no part of it, and then do what they say.
TEST_F(FtpClientTransfersTest, DisconnectOkEscapeAndTheCloseBoxStopARunningTransfer) {
  server = std::make_unique<test::FtpServer>(std::vector<std::string>{"slow=slow.bin"});
  root.write(remote("slow.bin"), std::string(1 << 20, 's'));
  struct Case {
    const char* name;
    std::function<void(transfer::FtpWin&)> act;
    bool endsDialog;
  };
  const Case cases[] = {
      {"Disconnect", [](transfer::FtpWin& win) { click(win.oCCFTPDisconnect); }, false},
      {"OK", [](transfer::FtpWin& win) { click(win.oCCOKButton); }, true},
      {"Escape", [](transfer::FtpWin& win) { QTest::keyClick(win.oDCFileBox, Qt::Key_Escape); },
       true},
      {"close box", [](transfer::FtpWin& win) { win.widget()->windowHandle()->close(); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto win = open();
    connect(*win, server->password());
    ASSERT_TRUE(win->Connected());
    // A stop that did not work ends the transfer through the session's stall time-out.
    win->oFTP->SetTimeouts({.connect = std::chrono::seconds(30),
                            .stall = std::chrono::seconds(30),
                            .lowSpeed = 1024,
                            .listing = std::chrono::seconds(30)});
    select(*win->oDCFileBox, "slow.bin");
    const test::WhenSeen stopping(
        "the download's part file", [&] { return !partFiles().empty(); }, [&] { c.act(*win); });
    win->FTPGetFile();
    EXPECT_TRUE(stopping.ran());
    EXPECT_FALSE(fs::exists(work() / "slow.bin"));
    EXPECT_TRUE(partFiles().empty());
    EXPECT_TRUE(boxes.boxes().empty());
    if (c.endsDialog) {
      EXPECT_FALSE(win->widget()->isVisible());
    } else {
      EXPECT_FALSE(win->Connected());
      EXPECT_EQ(win->oDCFTPStatus->TextValue(), "Disconnected");
      EXPECT_TRUE(win->oCCFTPConnect->widget()->isEnabled());
    }
  }
  // Without a transfer, Escape ends the dialog as Cancel.
  auto win = open();
  QTest::keyClick(win->oDCLocalBox, Qt::Key_Escape);
  EXPECT_FALSE(win->widget()->isVisible());
  EXPECT_EQ(win->Result(), 1);
}

class BuiltInUploadTest : public test::FtpWinFixture {
 protected:
  void SetUp() override {
    settings.ServerIP = serverText();
    root.write(root.workDir() / "Tax.Ini", "[Upload]\r\nUserName=" + server->user() +
                                               "\r\nPassWord=" + rt::protect(server->password()) +
                                               "\r\n");
    root.write(root.drive('c') / "Taxes" / "DnLoad" / "Zab Town.zip", "archive bytes");
    fs::create_directory(remote("VornaCo"));
    root.write(remote("VornaCo") / "Zab Town.zip", "last week's");
  }
  // Serves the upload from a server that misbehaves as the options say.
  void useServer(std::vector<std::string> options) {
    server = std::make_unique<test::FtpServer>(std::move(options));
    SetUp();
  }

  transfer::Settings settings = [] {
    transfer::Settings s;
    s.TaxDbfPath = "C:\\Taxes\\";
    s.TownName = "Zab Town";
    return s;
  }();
  // The main window as the upload sees it: the settings above, as they stand at each click.
  class Owner : public gui::Window, public transfer::SettingsOwner {
   public:
    explicit Owner(const transfer::Settings& settings)
        : gui::Window(nullptr, new QWidget), settings_(settings) {}
    std::string TaxDbfPath() const override { return settings_.TaxDbfPath; }
    std::string TownName() const override { return settings_.TownName; }
    std::string ServerIP() const override { return settings_.ServerIP; }

   private:
    const transfer::Settings& settings_;
  } owner{settings};
};

TEST_F(BuiltInUploadTest, UploadsTheTownArchiveFromTheOwnersSettings) {
  root.write(remote("Zab Town.zip"), "in the login folder");
  transfer::ZQ_FTPWin win(&owner);
  transfer::SetRetryPause(std::chrono::milliseconds(0));
  click(win.oCCFTPConnect);
  EXPECT_EQ(test::readFile(remote("VornaCo") / "Zab Town.zip"), "archive bytes");
  EXPECT_FALSE(fs::exists(remote("Zab Town.zip")));
  EXPECT_FALSE(fs::exists(remote("VornaCo") / "Zab Town.zip.tmp"));
  EXPECT_EQ(win.oDCFTPStatus->TextValue(), "Connection closed");
  ASSERT_TRUE(win.oFTP);
  EXPECT_FALSE(win.oFTP->IsConnected());

  // Nothing to delete in the login folder: the attempts run out and the upload follows.
  root.write(root.drive('c') / "Taxes" / "DnLoad" / "Zab Town.zip", "second");
  click(win.oCCFTPConnect);
  EXPECT_EQ(test::readFile(remote("VornaCo") / "Zab Town.zip"), "second");
  EXPECT_TRUE(boxes.boxes().empty());

  // The owner's settings as they stand at the click: a town name that would reach into
  // another folder is refused before anything moves, and a missing setting is said.
  settings.TownName = "..\\Zab";
  click(win.oCCFTPConnect);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_NE(boxes.boxes()[0].text.find("holds \\, which Windows file names cannot hold"),
            std::string::npos);
  settings.TownName = "Zab Town";
  settings.ServerIP.clear();
  click(win.oCCFTPConnect);
  ASSERT_EQ(boxes.boxes().size(), 2u);
  EXPECT_EQ(boxes.boxes()[1].text,
            "The town archive cannot be uploaded without the FTP server address (File Setup).");

  // A window whose owner holds no settings uploads nothing and says so.
  gui::Window plain(nullptr, new QWidget);
  transfer::ZQ_FTPWin orphan(&plain);
  click(orphan.oCCFTPConnect);
  ASSERT_EQ(boxes.boxes().size(), 3u);
  EXPECT_EQ(boxes.boxes()[2].text,
            "The town archive cannot be uploaded without the main window's settings (this "
            "window was opened without them).");
  EXPECT_EQ(orphan.oFTP, nullptr);
}

// A file of another's at the working name stays as it was, whether the server renames onto
// an existing file or not, and also where its listing line cannot be read; only the
// upload's own working file goes.
TEST_F(BuiltInUploadTest, TheUploadTakesNoOtherFilesPlace) {
  for (const std::string option : {"", "no-replace", "unreadable=Zab Town.zip.tmp"}) {
    SCOPED_TRACE(option);
    if (!option.empty()) useServer({option});
    root.write(remote("VornaCo") / "Zab Town.zip.tmp", "someone else's");
    test::BoxRecorder told;
    transfer::ZQ_FTPWin win(&owner);
    transfer::SetRetryPause(std::chrono::milliseconds(0));
    click(win.oCCFTPConnect);
    EXPECT_EQ(test::readFile(remote("VornaCo") / "Zab Town.zip"), "archive bytes");
    EXPECT_EQ(test::readFile(remote("VornaCo") / "Zab Town.zip.tmp"), "someone else's");
    EXPECT_EQ(std::distance(fs::directory_iterator(remote("VornaCo")), {}), 2);
    EXPECT_TRUE(told.boxes().empty());
  }
}

// A rename of the working file refused for now keeps the old archive, removes the working
// file and is reported. A server that refuses it for good, at either step, gets the old
// archive deleted first; when the rename is refused after that too, the archive goes up under
// its own name and the working file goes.
TEST_F(BuiltInUploadTest, ARefusedRenameIsReportedAndLosesNoArchive) {
  useServer({"reply=RNFR:450 Busy"});
  transfer::ZQ_FTPWin win(&owner);
  transfer::SetRetryPause(std::chrono::milliseconds(0));
  click(win.oCCFTPConnect);
  EXPECT_EQ(test::readFile(remote("VornaCo") / "Zab Town.zip"), "last week's");
  EXPECT_FALSE(fs::exists(remote("VornaCo") / "Zab Town.zip.tmp"));
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text,
            "The uploaded Zab Town.zip could not replace the one on the server: 450 Busy");

  for (const char* refusal :
       {"reply=RNFR:550 Not allowed", "reply=RNTO:553 Rename not allowed over an existing file"}) {
    SCOPED_TRACE(refusal);
    useServer({refusal});
    transfer::ZQ_FTPWin refused(&owner);
    click(refused.oCCFTPConnect);
    EXPECT_EQ(test::readFile(remote("VornaCo") / "Zab Town.zip"), "archive bytes");
    EXPECT_FALSE(fs::exists(remote("VornaCo") / "Zab Town.zip.tmp"));
    EXPECT_EQ(boxes.boxes().size(), 1u);
  }
}

// The login folder's archive goes only once the upload is up: a failed upload leaves it, and
// a login folder that is the upload's own folder keeps the archive just sent.
TEST_F(BuiltInUploadTest, TheLoginFoldersArchiveGoesOnlyAfterTheUploadAndNeverTheNewOne) {
  useServer({"reply=STOR:550 Not allowed"});
  root.write(remote("Zab Town.zip"), "in the login folder");
  transfer::ZQ_FTPWin win(&owner);
  transfer::SetRetryPause(std::chrono::milliseconds(0));
  click(win.oCCFTPConnect);
  EXPECT_EQ(test::readFile(remote("Zab Town.zip")), "in the login folder");
  EXPECT_EQ(test::readFile(remote("VornaCo") / "Zab Town.zip"), "last week's");
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, "The upload of Zab Town.zip failed: 550 Not allowed");

  for (const std::string home : {"/VornaCo", "/vornaco/"}) {
    SCOPED_TRACE(home);
    useServer({"home=" + home, "fold-case"});
    transfer::ZQ_FTPWin inFolder(&owner);
    click(inFolder.oCCFTPConnect);
    EXPECT_EQ(test::readFile(remote("VornaCo") / "Zab Town.zip"), "archive bytes");
    EXPECT_EQ(boxes.boxes().size(), 1u);
  }
}

// The login folder is known by what the server holds, not by its name: a folder that is the
// upload folder under another name (a link) holds the working file while it is there, and its
// archive, the new one, stays; a PWD that names no folder names none to delete in.
TEST_F(BuiltInUploadTest, TheLoginFoldersArchiveGoesOnlyWhereTheServerShowsAnotherFolder) {
  transfer::SetRetryPause(std::chrono::milliseconds(0));
  useServer({"alias=/home/demo:/VornaCo", "home=/home/demo"});
  transfer::ZQ_FTPWin linked(&owner);
  click(linked.oCCFTPConnect);
  EXPECT_EQ(test::readFile(remote("VornaCo") / "Zab Town.zip"), "archive bytes");
  EXPECT_TRUE(boxes.boxes().empty());

  useServer({"home=/VornaCo", "reply=PWD:257 \"\" is current"});
  root.write(remote("Zab Town.zip"), "in the root");
  transfer::ZQ_FTPWin unnamed(&owner);
  click(unnamed.oCCFTPConnect);
  EXPECT_EQ(test::readFile(remote("VornaCo") / "Zab Town.zip"), "archive bytes");
  EXPECT_EQ(test::readFile(remote("Zab Town.zip")), "in the root");

  // A login folder that gives no answer keeps its archive too; one that shows to be another
  // folder loses it.
  useServer({"home=/Login", "when=SIZE,name=/Login/Zab Town.zip.tmp:450 Busy"});
  fs::create_directory(remote("Login"));
  root.write(remote("Login") / "Zab Town.zip", "in the login folder");
  transfer::ZQ_FTPWin unanswered(&owner);
  click(unanswered.oCCFTPConnect);
  EXPECT_EQ(test::readFile(remote("Login") / "Zab Town.zip"), "in the login folder");

  useServer({"home=/Login"});
  fs::create_directory(remote("Login"));
  root.write(remote("Login") / "Zab Town.zip", "in the login folder");
  transfer::ZQ_FTPWin other(&owner);
  click(other.oCCFTPConnect);
  EXPECT_FALSE(fs::exists(remote("Login") / "Zab Town.zip"));
  EXPECT_EQ(test::readFile(remote("VornaCo") / "Zab Town.zip"), "archive bytes");
  EXPECT_TRUE(boxes.boxes().empty());
}

// The built-in upload moves the progress bar, and OK stops it: the old archive stays, the
// working file goes (its removal tried again while the server refuses it), nothing is said
// and the window ends. Where the working file cannot be removed, the box names it.
TEST_F(BuiltInUploadTest, OkStopsTheUploadAndItsWorkingFileGoes) {
  transfer::SetRetryPause(std::chrono::milliseconds(10));
  for (const std::string times : {",times=2", ""}) {
    SCOPED_TRACE(times);
    useServer({"when=DELE,name=Zab Town.zip.tmp" + times + ":450 File busy"});
    root.write(root.drive('c') / "Taxes" / "DnLoad" / "Zab Town.zip", std::string(64 << 20, 'z'));
    test::BoxRecorder told;
    transfer::ZQ_FTPWin win(&owner);
    win.widget()->show();
    const test::WhenSeen stopping(
        "the progress bar moving", [&] { return win.oDCFTPBar->value() > 0; },
        [&] { click(win.oCCOKButton); });
    click(win.oCCFTPConnect);
    EXPECT_TRUE(stopping.ran());
    EXPECT_EQ(test::readFile(remote("VornaCo") / "Zab Town.zip"), "last week's");
    EXPECT_FALSE(win.widget()->isVisible());
    if (times.empty()) {
      EXPECT_TRUE(fs::exists(remote("VornaCo") / "Zab Town.zip.tmp"));
      ASSERT_EQ(told.boxes().size(), 1u);
      EXPECT_EQ(told.boxes()[0].text,
                "The upload of Zab Town.zip was stopped; its working file Zab Town.zip.tmp "
                "stays on the server: 450 File busy");
    } else {
      EXPECT_FALSE(fs::exists(remote("VornaCo") / "Zab Town.zip.tmp"));
      EXPECT_TRUE(told.boxes().empty());
    }
  }
}

// A server that answers every name as there: a handful of names per attempt, then a box.
TEST_F(BuiltInUploadTest, AServerHoldingEveryNameIsAskedAHandfulOfTimes) {
  transfer::SetRetryPause(std::chrono::milliseconds(0));
  const fs::path log = root.path() / "commands.log";
  useServer({"when=SIZE:213 5", "log=" + log.string()});
  transfer::ZQ_FTPWin win(&owner);
  click(win.oCCFTPConnect);
  const std::string commands = test::readFile(log);
  int sizes = 0;
  for (std::size_t at = 0; (at = commands.find("SIZE ", at)) != std::string::npos; ++at) ++sizes;
  EXPECT_EQ(sizes, transfer::kTransferAttempts * transfer::kWorkingNames);
  EXPECT_EQ(test::readFile(remote("VornaCo") / "Zab Town.zip"), "last week's");
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text,
            "The upload of Zab Town.zip failed: the server holds every working name for it in "
            "the folder /VornaCo/: Zab Town.zip.tmp, Zab Town.zip.1.tmp, Zab Town.zip.2.tmp, "
            "Zab Town.zip.3.tmp, Zab Town.zip.4.tmp. Remove those files from the server once no "
            "upload is writing them, then send again.");
}

// Where the server refuses both the rename onto the archive and the delete of the old one,
// the archive goes up over its own name once the working file holds it whole; the working
// file the server will not delete stays, and the box says the next upload stores over it.
TEST_F(BuiltInUploadTest, RenameAndDeleteRefusedStoreOverTheArchive) {
  transfer::SetRetryPause(std::chrono::milliseconds(0));
  useServer({"no-replace", "reply=DELE:550 Not allowed"});
  transfer::ZQ_FTPWin win(&owner);
  click(win.oCCFTPConnect);
  EXPECT_EQ(test::readFile(remote("VornaCo") / "Zab Town.zip"), "archive bytes");
  EXPECT_EQ(test::readFile(remote("VornaCo") / "Zab Town.zip.tmp"), "archive bytes");
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text,
            "Zab Town.zip is on the server; its working file Zab Town.zip.tmp stays on the "
            "server: 550 Not allowed. The next upload of Zab Town.zip stores over it.");
}

}  // namespace
