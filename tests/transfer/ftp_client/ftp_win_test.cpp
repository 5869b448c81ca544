/*
 * Drives an FtpWin window against a test FTP server and a local work folder that the window names
 * C:\Work, and checks what a user would see. Each test opens a window through the fixture, then
 * types into fields, clicks buttons or menu entries, or double-clicks rows, and afterwards checks
 * control state, the status text, the message boxes recorded in boxes, and the files on both
 * sides. Remote commands only act after a connect, and the server can be swapped mid-test by
 * assigning a new one to server. Progress is checked through a QSignalSpy on the bar's
 * valueChanged signal, filtered by steps.
 */
#include "transfer/ftp_client/ftp_win.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QHeaderView>
#include <QStyle>
#include <QTimer>
#include <thread>

#include "platform/rt/secret.h"
#include "tests/support/german_locale.h"
#include "tests/support/gui/screenshot.h"
#include "tests/transfer/ftp_client/ftp_win_fixture.h"

namespace {

namespace fs = std::filesystem;
using transfer::FtpWin;

// Adds nothing to the fixture, so every test shares its server, root, boxes recorder and helpers.
class FtpWinTest : public test::FtpWinFixture {};

// The positions the progress bar stepped to (each block's step goes above the start, 1).
std::vector<int> steps(const QSignalSpy& bar) {
  // Each spy entry holds one signal's arguments, and [0] is the new value. Values of 1 or less are
  // dropped, so the reset to the start value after a transfer does not count. For example, 2, 3,
  // 4, 1 gives {2, 3, 4}.
  std::vector<int> values;
  for (const auto& signal : bar)
    if (signal[0].toInt() > 1) values.push_back(signal[0].toInt());
  return values;
}

// Checks a window before any connect: caption, controls, geometry, fonts, button state, the local
// list and the tab order.
TEST_F(FtpWinTest, ANewWindowShowsTheCurrentFolderAndItsControls) {
  fs::create_directory(work() / "docs");
  fs::create_directory(work() / ".cache");
  root.write(work() / "b.txt", "bbb");
  root.write(work() / "a.txt", "a");
  auto win = open();

  EXPECT_EQ(win->Caption(), "ZQ FTP Client Sample 1.01");
  EXPECT_EQ(win->HyperLabel().Name(), "ZQ_FTPWin");
  ASSERT_EQ(win->Controls().size(), 22u);
  // Controls() is indexed from 0 while the IDs start at 100, so index id - 100 must hold that ID.
  // Index 0 holds 100 and index 21 holds 121, which matches the count of 22.
  for (int id = 100; id <= 121; ++id) EXPECT_EQ(win->Controls()[id - 100]->ControlID(), id);
  // Positions are given in dialog units and turned into pixels with the window's own Units(). For
  // the file box only the size is compared.
  EXPECT_EQ(win->oDCFTPServer->widget()->geometry(),
            gui::toPixels({71, 16, 212, 12}, win->Units()));
  EXPECT_EQ(win->oDCFileBox->geometry().size(),
            gui::toPixels({217, 139, 191, 109}, win->Units()).size());
  EXPECT_EQ(qobject_cast<QLineEdit*>(win->oDCFTPPassword->widget())->echoMode(),
            QLineEdit::Password);
  for (gui::Control* bold : {win->oDCRemoteDir, win->oDCLocalDir, win->oDCFixedText8,
                             win->oDCFixedText9, win->oDCFTPStatus})
    EXPECT_TRUE(bold->widget()->font().bold()) << bold->Name();
  EXPECT_FALSE(win->oDCFixedText10->widget()->font().bold());
  EXPECT_FALSE(win->oDCLocalDir->widget()->isEnabled());
  EXPECT_EQ(win->oDCUseHTTP->text(), "Use HTTP");

  EXPECT_EQ(win->oDCFTPStatus->TextValue(), "Disconected");
  EXPECT_FALSE(win->oCCFTPDisconnect->widget()->isEnabled());
  EXPECT_TRUE(win->oCCFTPConnect->widget()->isEnabled());
  EXPECT_EQ(win->oDCFileBox->topLevelItemCount(), 0);
  // The settings file is made before the folder is listed.
  EXPECT_EQ(rows(*win->oDCLocalBox),
            (std::vector<std::string>{"[..]", "[docs]", "a.txt", "b.txt", "ZQFTP.INI"}));
  EXPECT_EQ(win->LocalDir(), "C:\\Work");
  EXPECT_EQ(win->oDCLocalDir->TextValue(), "C:\\Work");
  EXPECT_EQ(win->IniFile(), "C:\\Work\\ZQFTP.INI");
  // A new settings file holds only the section header and no keys.
  EXPECT_EQ(test::readFile(work() / "ZQFTP.INI"), "[FTP]");

  // Tab goes through the tab stops in the order of the controls.
  std::vector<std::string> tabs;
  // The walk starts at the OK button and follows the focus chain until it comes back round. The
  // cap of 30 ends it if the chain never returns to the start.
  QWidget* first = win->oCCOKButton->widget();
  for (QWidget* w = first; tabs.size() < 30; w = w->nextInFocusChain()) {
    // Only enabled widgets that take Tab focus and have no focus proxy count, so the disabled
    // Disconnect button and local folder field are left out. A widget with no object name is
    // recorded under its parent's name.
    if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && !w->focusProxy())
      tabs.push_back(w->objectName().isEmpty() ? w->parentWidget()->objectName().toStdString()
                                               : w->objectName().toStdString());
    if (w->nextInFocusChain() == first) break;
  }
  EXPECT_EQ(tabs, (std::vector<std::string>{"OKButton", "FTPServer", "FTPUser", "FTPPassword",
                                            "FTPConnect", "SaveSetup", "FTPProxy", "UseHTTP"}));
}

// Both lists at the window's size show every name, date, time, size and attribute whole (the
// list scrolls to the side where they take more than its width), and the columns fill the
// width.
TEST_F(FtpWinTest, TheListsShowDatesTimesAndSizesWhole) {
  // Puts a long name and a seven-digit size on disk as well.
  root.write(work() / "a-rather-long-file-name.txt", std::string(1234567, 'x'));
  auto win = open();
  // Lets pending show and layout events run, so the headers have their real widths before they are
  // measured.
  QApplication::processEvents();
  for (transfer::MyListView* list : {win->oDCLocalBox, win->oDCFileBox}) {
    // Each row holds a name, a size (none for folders), a date, a time and an attribute. A
    // two-digit month and day and 23:59:59 make the date and time as long as they get.
    list->FillUsing({{"[..]", std::nullopt, rt::Date::fromYmd(2026, 12, 16), "23:59:59", "D"},
                     {"[Windows]", std::nullopt, rt::Date::fromYmd(2026, 12, 16), "23:59:59", "D"},
                     {"a-rather-long-file-name.txt", 1234567, rt::Date::fromYmd(2026, 12, 16),
                      "23:59:59", "A"}});
    int total = 0;
    for (int column = 0; column < transfer::MyListView::ColumnCount; ++column) {
      SCOPED_TRACE(column);
      const int width = list->header()->sectionSize(column);
      total += width;
      EXPECT_GE(width, list->header()->sectionSizeHint(column));
      // A cell needs the focus frame margin plus one pixel on each side besides its text. A width
      // equal to the text's advance alone could still clip it.
      const int margins = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
      for (int row = 0; row < list->topLevelItemCount(); ++row)
        EXPECT_GE(
            width,
            list->fontMetrics().horizontalAdvance(list->topLevelItem(row)->text(column)) + margins);
    }
    // The columns together must reach the viewport width less one pixel per column, which allows
    // for rounding. If ColumnCount were 5, a 600-pixel viewport would need at least 595.
    EXPECT_GE(total, list->viewport()->width() - transfer::MyListView::ColumnCount);
  }
  // The picture is saved for inspection and is not compared.
  test::saveScreenshot(win->widget(), "ftp_win_lists");
}

// Server rows come as [..], then bracketed folders, then files. Double-clicking a folder row
// enters it.
TEST_F(FtpWinTest, ConnectsListsAndEntersAndLeavesFolders) {
  fs::create_directories(remote("pub") / "inner");
  root.write(remote("pub") / "f.txt", "f");
  root.write(remote("top.txt"), "top");
  fs::create_directory(work() / "docs");
  auto win = open();

  connect(*win, server->password());
  ASSERT_TRUE(win->Connected()) << boxes.boxes().size();
  EXPECT_EQ(win->oDCFTPStatus->TextValue(), "Connected");
  EXPECT_FALSE(win->oCCFTPConnect->widget()->isEnabled());
  EXPECT_TRUE(win->oCCFTPDisconnect->widget()->isEnabled());
  EXPECT_EQ(rows(*win->oDCFileBox), (std::vector<std::string>{"[..]", "[pub]", "top.txt"}));
  EXPECT_EQ(win->oDCRemoteDir->TextValue(), "/");

  doubleClick(*win->oDCFileBox, "[pub]");
  EXPECT_EQ(rows(*win->oDCFileBox), (std::vector<std::string>{"[..]", "[inner]", "f.txt"}));
  EXPECT_EQ(win->RemoteDir(), "/pub");
  // After a folder is entered, the current row is the first one below [..], which is index 1.
  EXPECT_EQ(win->oDCFileBox->CurrentItemNo(), 1);
  doubleClick(*win->oDCFileBox, "f.txt");  // a file row: nothing
  EXPECT_EQ(win->RemoteDir(), "/pub");
  doubleClick(*win->oDCFileBox, "[..]");
  EXPECT_EQ(win->RemoteDir(), "/");
  doubleClick(*win->oDCFileBox, "[..]");  // at the root: the same folder again
  EXPECT_EQ(win->RemoteDir(), "/");
  EXPECT_EQ(win->oDCFileBox->CurrentItemNo(), 1);

  doubleClick(*win->oDCLocalBox, "[docs]");
  EXPECT_EQ(win->LocalDir(), "C:\\Work\\docs");
  EXPECT_EQ(fs::current_path(), work() / "docs");
  doubleClick(*win->oDCLocalBox, "[..]");
  EXPECT_EQ(win->LocalDir(), "C:\\Work");

  click(win->oCCFTPDisconnect);
  EXPECT_FALSE(win->Connected());
  EXPECT_EQ(win->oDCFTPStatus->TextValue(), "Disconnected");
  EXPECT_EQ(win->oDCFileBox->topLevelItemCount(), 0);
  EXPECT_TRUE(win->oCCFTPConnect->widget()->isEnabled());
  // Disconnecting puts the remote folder back to the root.
  EXPECT_EQ(win->RemoteDir(), "/");
  EXPECT_TRUE(boxes.boxes().empty());

  // The start folder in the box is entered; one the server lacks leaves the login folder.
  win->oDCRemoteDir->TextValue("/pub");
  click(win->oCCFTPConnect);
  EXPECT_EQ(win->RemoteDir(), "/pub");
  click(win->oCCFTPDisconnect);
  win->oDCRemoteDir->TextValue("/nowhere");
  click(win->oCCFTPConnect);
  EXPECT_EQ(win->RemoteDir(), "/");
  // The typed start folder stays in the box even though the server could not enter it.
  EXPECT_EQ(win->oDCRemoteDir->TextValue(), "/nowhere");
}

TEST_F(FtpWinTest, ConnectNeedsUserAndServerAndReportsARefusedLogin) {
  auto win = open();
  // With a server but no user, Connect does nothing, shows no box and keeps the first status text.
  win->oDCFTPServer->TextValue(serverText());
  click(win->oCCFTPConnect);  // no user id
  EXPECT_FALSE(win->Connected());
  EXPECT_EQ(win->oDCFTPStatus->TextValue(), "Disconected");

  connect(*win, "wrong");
  EXPECT_FALSE(win->Connected());
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].caption, "FTP Error 12015");  // the program's code, not libcurl's
  // The server as typed, its port too.
  EXPECT_TRUE(boxes.boxes()[0].text.starts_with("Could not connect to " + serverText() + ": 530"))
      << boxes.boxes()[0].text;
  // The error box has no owner window and only an OK button.
  EXPECT_EQ(boxes.boxes()[0].owner, nullptr);
  EXPECT_EQ(boxes.boxes()[0].type, gui::BoxOk);
  EXPECT_EQ(win->oDCFTPStatus->TextValue(), "Disconnected");
  EXPECT_TRUE(win->oCCFTPConnect->widget()->isEnabled());

  // An account without a password logs in with an empty one.
  server = std::make_unique<test::FtpServer>("");
  connect(*win, "");
  EXPECT_TRUE(win->Connected());
  // An empty server root lists only [..].
  EXPECT_EQ(rows(*win->oDCFileBox), (std::vector<std::string>{"[..]"}));
}

// A login folder the server does not name (PWD refused, or answered without a folder) is said
// where the list would show a folder named from it; a start folder from the root needs none.
TEST_F(FtpWinTest, ALoginFolderTheServerDoesNotNameIsSaid) {
  // Each case sets the server's PWD answer and the start folder, and said tells whether a box is
  // expected. An absolute start such as /Vorna is entered without the login folder, so no box
  // appears and the list shows Middleton.zip. The relative Vorna needs the login folder, so a box
  // is shown.
  const struct {
    const char* pwd;
    const char* start;
    bool said;
  } cases[] = {
      {"550 No current folder", "", true},
      {"257 \"\" is current", "", true},
      {"550 No current folder", "Vorna", true},
      {"550 No current folder", "/Vorna", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pwd) + ", start folder " + c.start);
    // The options ask the server for login folder /Vorna and for the case's answer to PWD.
    server = std::make_unique<test::FtpServer>(
        std::vector<std::string>{"home=/Vorna", "reply=PWD:" + std::string(c.pwd)});
    root.write(remote("Vorna") / "Middleton.zip", "m");
    // A recorder made per case counts only that case's boxes.
    test::BoxRecorder told;
    auto win = open();
    win->oDCRemoteDir->TextValue(c.start);
    connect(*win, server->password());
    ASSERT_TRUE(win->Connected());
    EXPECT_EQ(win->oDCFTPStatus->TextValue(), "Connected");
    if (!c.said) {
      EXPECT_TRUE(told.boxes().empty()) << told.boxes()[0].text;
      EXPECT_EQ(rows(*win->oDCFileBox), (std::vector<std::string>{"[..]", "Middleton.zip"}));
      continue;
    }
    ASSERT_EQ(told.boxes().size(), 1u);
    // The named folder is read from RemoteDir(), so the check holds whichever folder the window
    // falls back to.
    EXPECT_EQ(told.boxes()[0].text,
              "Could not list the folder the server logged in to: the server did not name it. "
              "The list shows the folder " +
                  win->RemoteDir() + " instead.");
  }
}

// Under a German UTF-8 system a connection that the server resets is told in the program's
// words, never the library's or the system's sentence.
TEST_F(FtpWinTest, AResetConnectionIsToldInTheProgramsWords) {
  // A non-empty missing() means the German locale could not be set up, and the test is then
  // skipped.
  test::GermanLocale german;
  if (!german.missing().empty()) GTEST_SKIP() << german.missing();
  // A loopback server that greets, takes the first command and resets the connection.
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  // The thread serves each connection until accept fails, which happens once the listener is shut
  // down below.
  std::thread resetter([listener] {
    for (int taken; (taken = ::accept(listener, nullptr, nullptr)) >= 0;) {
      const std::string greeting = "220 Hello\r\n";
      char command[256];
      // One command is read only if the greeting went out, so the client has spoken before the
      // reset.
      if (::write(taken, greeting.data(), greeting.size()) > 0)
        (void)::read(taken, command, sizeof command);
      // Linger on with a zero timeout makes close send a reset instead of an orderly close.
      const linger hard{1, 0};
      ::setsockopt(taken, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
      ::close(taken);
    }
  });

  auto win = open();
  const std::string typed = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  win->oDCFTPServer->TextValue(typed);
  win->oDCFTPUser->TextValue("clerk");
  // click returns after the connect attempt. Shutting the listener down then makes accept fail, so
  // the thread ends and can be joined.
  click(win->oCCFTPConnect);
  ::shutdown(listener, SHUT_RDWR);
  resetter.join();
  ::close(listener);
  EXPECT_FALSE(win->Connected());
  ASSERT_EQ(boxes.boxes().size(), 1u);
  const std::string& text = boxes.boxes()[0].text;
  EXPECT_EQ(text, "Could not connect to " + typed + ": the connection to the server closed");
  // This word comes from the German system message for a reset connection. Finding it would mean
  // the system's sentence reached the box.
  EXPECT_EQ(text.find("Kommunikationspartner"), std::string::npos) << text;
}

TEST_F(FtpWinTest, ReceivesFilesInBlocksWithTheBarSteppingOncePerBlock) {
  std::string five;
  // The cast wraps i * 31 into varied byte values, zeros included, so a truncated or altered copy
  // would show.
  for (int i = 0; i < 5000; ++i) five += static_cast<char>(i * 31);
  root.write(remote("five.bin"), five);
  root.write(remote("empty.bin"), "");
  root.write(remote("old.txt"), "new");
  root.write(work() / "old.txt", "older content");
  auto win = open();
  connect(*win, server->password());
  QSignalSpy bar(win->oDCFTPBar, &QProgressBar::valueChanged);

  // The window's events run between the blocks; another transfer waits for this one.
  int eventsWhileReceiving = 0;
  QTimer ticker;
  // Each tick counts whether the status says the file is being received, and asks for another
  // receive. That second receive must wait, or the file and the bar steps would differ.
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    eventsWhileReceiving += win->oDCFTPStatus->TextValue() == "Receiving file ...";
    win->Dispatch("FTPGetFile");
  });
  // The ticker starts on the first bar change, so its ticks fall inside the transfer.
  QObject::connect(win->oDCFTPBar, &QProgressBar::valueChanged, &ticker, [&] {
    if (!ticker.isActive()) ticker.start(0);  // once the transfer runs
  });
  select(*win->oDCFileBox, "five.bin");
  menu(*win->oDCFileBox, "Receive File");
  // menu returns only after the receive has ended, so stopping here ends the extra receive
  // requests.
  ticker.stop();
  EXPECT_GE(eventsWhileReceiving, 1);
  EXPECT_TRUE(win->Connected());
  EXPECT_EQ(test::readFile(work() / "five.bin"), five);
  EXPECT_EQ(win->oDCFTPStatus->TextValue(), "File received");
  EXPECT_EQ(steps(bar), (std::vector<int>{2, 3, 4}));  // range 1 to 4, three blocks
  EXPECT_EQ(win->oDCFTPBar->maximum(), 4);
  // After the transfer the bar is back at its start value of 1.
  EXPECT_EQ(win->oDCFTPBar->value(), 1);
  EXPECT_NE(win->oDCLocalBox->findItems("five", Qt::MatchExactly).size(), 0);

  bar.clear();
  select(*win->oDCFileBox, "empty.bin");
  win->FTPGetFile();
  EXPECT_TRUE(fs::exists(work() / "empty.bin"));
  EXPECT_EQ(fs::file_size(work() / "empty.bin"), 0u);
  EXPECT_EQ(steps(bar), (std::vector<int>{2}));  // one read of 0 bytes
  EXPECT_EQ(win->oDCFTPStatus->TextValue(), "File received");

  select(*win->oDCFileBox, "old.txt");
  win->FTPGetFile();
  // An existing local file is overwritten with the server's content.
  EXPECT_EQ(test::readFile(work() / "old.txt"), "new");

  select(*win->oDCFileBox, "[..]");  // a folder row: nothing to receive
  bar.clear();
  win->FTPGetFile();
  EXPECT_TRUE(bar.empty());
  EXPECT_TRUE(boxes.boxes().empty());
  // No .part file is left in the work folder after any of these receives.
  for (const auto& entry : fs::directory_iterator(work()))
    EXPECT_FALSE(entry.path().string().ends_with(".part")) << entry.path();
}

TEST_F(FtpWinTest, ListingNamesBecomeLocalFilesOnlyAsPlainNames) {
  for (const char* name : {"a:b.txt", "..\\up.txt", "dir\\x.txt"}) root.write(remote(name), "evil");
  auto win = open();
  connect(*win, server->password());
  for (const char* name : {"a:b.txt", "..\\up.txt", "dir\\x.txt"}) {
    select(*win->oDCFileBox, name);
    win->FTPGetFile();
    EXPECT_EQ(win->oDCFTPStatus->TextValue(), std::string("Could not receive file ") + name);
    ASSERT_FALSE(boxes.boxes().empty());
    EXPECT_EQ(boxes.boxes().back().caption, "FTP Error 12016");
  }
  std::vector<fs::path> made;
  // Walks all of drive C, so a file written outside the work folder, for example one level up
  // through ..\, would be found.
  for (const auto& entry : fs::recursive_directory_iterator(root.drive('c')))
    made.push_back(entry.path());
  // Only the work folder and the settings file may exist. Any other path means a listed name
  // became a file.
  EXPECT_EQ(made, (std::vector<fs::path>{work(), work() / "ZQFTP.INI"}));

  // A local name that is a symbolic link is replaced, never written through.
  root.write(root.path() / "outside.txt", "keep");
  // work()/link.txt points outside the work folder, at outside.txt.
  fs::create_symlink(root.path() / "outside.txt", work() / "link.txt");
  root.write(remote("link.txt"), "fresh");
  // Reconnecting lists the server again, so link.txt appears.
  click(win->oCCFTPDisconnect);
  click(win->oCCFTPConnect);
  select(*win->oDCFileBox, "link.txt");
  win->FTPGetFile();
  EXPECT_EQ(test::readFile(root.path() / "outside.txt"), "keep");
  EXPECT_FALSE(fs::is_symlink(work() / "link.txt"));
  EXPECT_EQ(test::readFile(work() / "link.txt"), "fresh");
}

TEST_F(FtpWinTest, ADroppedConnectionLeavesNoHalfFile) {
  // 64 MiB is far more than one block, so the server can go away while data is still to come.
  root.write(remote("big.bin"), std::string(64 << 20, 'x'));
  root.write(work() / "big.bin", "the earlier file");
  auto win = open();
  connect(*win, server->password());
  select(*win->oDCFileBox, "big.bin");
  // Value 2 follows the first block. Destroying the server there drops the connection in the
  // middle of the transfer.
  QObject::connect(win->oDCFTPBar, &QProgressBar::valueChanged, [this](int value) {
    if (value == 2) server.reset();  // the server goes away after the first block
  });
  win->FTPGetFile();
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_TRUE(boxes.boxes()[0].caption.starts_with("FTP Error 120"));
  EXPECT_TRUE(boxes.boxes()[0].text.starts_with("Could not receive big.bin: "));
  EXPECT_EQ(win->oDCFTPStatus->TextValue(), "Could not receive file big.bin");
  // The earlier local file stays whole, because the partly received bytes never replace it.
  EXPECT_EQ(test::readFile(work() / "big.bin"), "the earlier file");
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(work())) files += entry.is_regular_file();
  EXPECT_EQ(files, 2u);  // big.bin and ZQFTP.INI
}

TEST_F(FtpWinTest, SendsFilesInBlocks) {
  const std::string bytes(6000, 'u');
  root.write(work() / "up.bin", bytes);
  fs::create_directory(remote("gone"));
  auto win = open();
  connect(*win, server->password());
  QSignalSpy bar(win->oDCFTPBar, &QProgressBar::valueChanged);
  select(*win->oDCLocalBox, "up.bin");
  menu(*win->oDCLocalBox, "Send File");
  EXPECT_EQ(test::readFile(remote("up.bin")), bytes);
  // 6000 bytes in blocks of 2500 gives three blocks, so the bar runs from 1 to 4.
  EXPECT_EQ(steps(bar), (std::vector<int>{2, 3, 4}));  // 2500, 2500 and 1000 bytes
  EXPECT_EQ(rows(*win->oDCFileBox), (std::vector<std::string>{"[..]", "[gone]", "up.bin"}));
  EXPECT_TRUE(win->PutLowLevel("up.bin", 6000));
  EXPECT_EQ(win->oDCFTPStatus->TextValue(), "File sent");

  // A server folder that went away takes no file.
  doubleClick(*win->oDCFileBox, "[gone]");
  // The folder is removed after it was entered, so the window is still in /gone.
  fs::remove(remote("gone"));
  select(*win->oDCLocalBox, "up.bin");
  win->FTPPutFile();
  EXPECT_EQ(win->oDCFTPStatus->TextValue(), "File not sent");
  ASSERT_FALSE(boxes.boxes().empty());
  EXPECT_EQ(boxes.boxes().back().caption, "FTP Error 12016");
}

TEST_F(FtpWinTest, RemoteCommandsNeedAConnection) {
  auto win = open();
  for (const char* command :
       {"FTPGetFile", "FTPPutFile", "FTPDeleteFile", "FTPCreateDir", "FTPRemoveDir"}) {
    // Dispatch returns true for each of these command names, even though the command only shows
    // the error box.
    EXPECT_TRUE(win->Dispatch(command));
    ASSERT_FALSE(boxes.boxes().empty());
    EXPECT_EQ(boxes.boxes().back().caption, "Error");
    EXPECT_EQ(boxes.boxes().back().text, "No Connection established");
  }
  // Exactly one box per command, five in all.
  EXPECT_EQ(boxes.boxes().size(), 5u);
}

TEST_F(FtpWinTest, FileAndFolderCommandsOnBothSides) {
  fs::create_directory(work() / "docs");
  root.write(work() / "a.txt", "a");
  root.write(remote("top.txt"), "top");
  auto win = open();

  // Local: a name the folder holds (letter case aside) is refused, another one made.
  answerDialog([](QLineEdit& edit, QPushButton& ok, QPushButton&) {
    edit.setText("DOCS");
    ok.click();
    edit.setText("Docs2");
    ok.click();
  });
  menu(*win->oDCLocalBox, "Create Directory");
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].caption, "ERROR");
  EXPECT_EQ(boxes.boxes()[0].text, "Directory name DOCS already exists !");
  EXPECT_TRUE(fs::is_directory(work() / "Docs2"));
  EXPECT_NE(win->oDCLocalBox->findItems("[Docs2]", Qt::MatchExactly).size(), 0);
  // Cancel leaves the folder unmade even with a name typed in.
  answerDialog([](QLineEdit& edit, QPushButton&, QPushButton& cancel) {
    edit.setText("never");
    cancel.click();
  });
  win->CreateDir();
  EXPECT_FALSE(fs::exists(work() / "never"));

  select(*win->oDCLocalBox, "[Docs2]");
  win->DeleteFile();  // a folder row: nothing
  EXPECT_TRUE(fs::exists(work() / "Docs2"));
  menu(*win->oDCLocalBox, "Remove Directory");
  EXPECT_FALSE(fs::exists(work() / "Docs2"));
  select(*win->oDCLocalBox, "a.txt");
  menu(*win->oDCLocalBox, "Delete File");
  EXPECT_FALSE(fs::exists(work() / "a.txt"));
  root.write(work() / "gone.txt", "g");
  win->FillLocalBox();
  select(*win->oDCLocalBox, "gone.txt");
  // The file is removed after the list was filled, so the selected row names a file that no longer
  // exists.
  fs::remove(work() / "gone.txt");
  win->DeleteFile();  // the erase's own reason is shown
  ASSERT_EQ(boxes.boxes().size(), 2u);
  EXPECT_EQ(boxes.boxes()[1].caption, "Error");
  EXPECT_NE(boxes.boxes()[1].text.find("gone.txt"), std::string::npos);
  win->FillLocalBox();
  EXPECT_EQ(rows(*win->oDCLocalBox), (std::vector<std::string>{"[..]", "[docs]", "ZQFTP.INI"}));

  // Remote.
  connect(*win, server->password());
  answerDialog([](QLineEdit& edit, QPushButton& ok, QPushButton&) {
    edit.setText("TOP.TXT");  // a file's name counts too
    ok.click();
    edit.setText("Made");
    ok.click();
  });
  menu(*win->oDCFileBox, "Create Directory");
  EXPECT_EQ(boxes.boxes().back().text, "Directory name TOP.TXT already exists !");
  EXPECT_TRUE(fs::is_directory(remote("Made")));
  select(*win->oDCFileBox, "[Made]");
  menu(*win->oDCFileBox, "Remove Directory");
  EXPECT_FALSE(fs::exists(remote("Made")));
  select(*win->oDCFileBox, "top.txt");
  menu(*win->oDCFileBox, "Delete File");
  EXPECT_FALSE(fs::exists(remote("top.txt")));
  EXPECT_EQ(rows(*win->oDCFileBox), (std::vector<std::string>{"[..]"}));

  // Counts the boxes so far, so that removing the root can be shown to add exactly one.
  const std::size_t before = boxes.boxes().size();
  select(*win->oDCFileBox, "[..]");
  win->FTPRemoveDir();  // the root cannot go
  ASSERT_EQ(boxes.boxes().size(), before + 1);
  EXPECT_TRUE(boxes.boxes().back().caption.starts_with("FTP Error "));
}

TEST_F(FtpWinTest, SaveSetupStoresTheFieldsAndANewWindowReadsThemBack) {
  {
    auto win = open();
    // The trailing space must come back as typed.
    win->oDCFTPUser->TextValue("ann ");
    win->oDCFTPPassword->TextValue("pass word");
    win->oDCFTPServer->TextValue("ftp.example:2121");
    win->oDCFTPProxy->TextValue("proxy:3128");
    win->oDCRemoteDir->TextValue("/pub");
    QTest::mouseClick(win->oDCUseHTTP, Qt::LeftButton);
    click(win->oCCSaveSetup);
  }
  const std::string text = test::readFile(work() / "ZQFTP.INI");
  // The password does not appear in the file as typed.
  EXPECT_EQ(text.find("pass word"), std::string::npos);
  EXPECT_NE(text.find("USEHTTP=1"), std::string::npos);
  auto win = open();
  EXPECT_EQ(win->oDCFTPUser->TextValue(), "ann ");
  EXPECT_EQ(win->oDCFTPPassword->TextValue(), "pass word");
  EXPECT_EQ(win->oDCFTPServer->TextValue(), "ftp.example:2121");
  EXPECT_EQ(win->oDCFTPProxy->TextValue(), "proxy:3128");
  EXPECT_EQ(win->oDCRemoteDir->TextValue(), "/pub");
  EXPECT_TRUE(win->oDCUseHTTP->isChecked());

  // USEHTTP values above 0, fractions included, tick the box. Zero, negatives, an empty value and
  // words do not.
  const std::pair<const char*, bool> ticks[] = {{"2", true},   {"1.5", true}, {"0", false},
                                                {"-1", false}, {"", false},   {"yes", false}};
  for (const auto& [value, ticked] : ticks) {
    // A hand-written file with a plain PASSWORD still fills the password field. With no user key,
    // the user field comes out empty.
    root.write(work() / "ZQFTP.INI",
               std::string("[FTP]\r\nPASSWORD=plain\r\nUSEHTTP=") + value + "\r\n");
    win->ReadSetup();
    EXPECT_EQ(win->oDCUseHTTP->isChecked(), ticked) << value;
    EXPECT_EQ(win->oDCFTPPassword->TextValue(), "plain");
    EXPECT_EQ(win->oDCFTPUser->TextValue(), "");
  }
}

TEST_F(FtpWinTest, HeaderClicksSortAndFolderBoxesShowLongPathsShortened) {
  root.write(work() / "small.txt", "1");
  root.write(work() / "large.txt", std::string(100, 'l'));
  auto win = open();
  transfer::MyListView& list = *win->oDCLocalBox;
  const auto header = [&](int column) {
    QTest::mouseClick(list.header()->viewport(), Qt::LeftButton, {},
                      QPoint(list.header()->sectionViewportPosition(column) + 5, 5));
  };
  // Column 2 is Size. The first click sorts ascending with [..] on top: small.txt (1 byte),
  // ZQFTP.INI ("[FTP]", 5 bytes), then large.txt (100 bytes).
  header(2);  // Size
  EXPECT_EQ(rows(list), (std::vector<std::string>{"[..]", "small.txt", "ZQFTP.INI", "large.txt"}));
  // A second click reverses the order, and large.txt comes first.
  header(2);
  EXPECT_EQ(rows(list).front(), "large.txt");

  const std::string deep = "Folder" + std::string(40, 'd');
  fs::create_directories(work() / deep);
  win->FillLocalBox("C:\\Work\\" + deep);
  EXPECT_EQ(win->LocalDir(), "C:\\Work\\" + deep);
  // The box shows ... followed by the last 41 characters, which drops the first 13 of the 54.
  EXPECT_EQ(win->oDCLocalDir->TextValue(),
            "..." + win->LocalDir().substr(win->LocalDir().size() - 41));
}

}  // namespace
