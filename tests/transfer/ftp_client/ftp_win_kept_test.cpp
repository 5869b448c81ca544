// What the FTP client keeps for the user: the server folder by its real name (entered again on
// Connect, saved by "Save Setup"), the settings file whatever line ends it had, and the
// server's earlier file through a Send that is stopped or fails.

#include <QProgressBar>
#include <QWindow>
#include <functional>

#include "tests/transfer/ftp_client/ftp_win_fixture.h"

namespace {

namespace fs = std::filesystem;
using transfer::FtpWin;
using transfer::MyListView;

class FtpWinKeptTest : public test::FtpWinFixture {
 protected:
  // The row of a list whose tip names that real name, else the row of that shown name.
  static QTreeWidgetItem* rowOf(MyListView& list, const std::string& real,
                                const std::string& shown) {
    for (int i = 0; i < list.topLevelItemCount(); ++i)
      if (list.topLevelItem(i)->toolTip(0).startsWith(QString::fromUtf8(real) + ":"))
        return list.topLevelItem(i);
    return find(list, shown);
  }
  // Files on the server whose names end in ".tmp".
  std::vector<fs::path> temporaryFiles() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(server->root()))
      if (entry.path().string().ends_with(".tmp")) found.push_back(entry.path());
    return found;
  }
};

// "Папка" beside a real "?????" on a UTF-8 server: both show as "[?????]", and the folder
// entered is the one the user picked, on every later Connect too, in this window and in the
// next one through "ZQFTP.INI". So are a folder longer than its box and one whose name holds
// "[" (which would end the settings section for its reader).
TEST_F(FtpWinKeptTest, TheServerFolderIsKeptEnteredAgainAndSavedByItsRealName) {
  const std::string papka = "\u041f\u0430\u043f\u043a\u0430";
  const std::string deep = "Folder" + std::string(40, 'd');
  root.write(remote(papka) / "CYR-MARK.txt", "c");
  root.write(remote("?????") / "Q-MARK.txt", "q");
  root.write(remote(deep) / "DEEP-MARK.txt", "d");
  root.write(remote("a[1]") / "BRACKET-MARK.txt", "b");
  struct Case {
    std::string folder, row, mark, shown, stored;
  } cases[] = {
      {papka, "", "CYR-MARK.txt", "/?????", "DIRECTORY=bytes:/%D0%9F%D0%B0%D0%BF%D0%BA%D0%B0\r\n"},
      {deep, "[" + deep + "]", "DEEP-MARK.txt", "/" + deep, "DIRECTORY=/" + deep + "\r\n"},
      {"a[1]", "a[1]", "BRACKET-MARK.txt", "/a[1]", "DIRECTORY=bytes:/a%5B1]\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mark);
    {
      auto win = open();
      win->oDCRemoteDir->TextValue("");
      connect(*win, server->password());
      doubleClick(*win->oDCFileBox, rowOf(*win->oDCFileBox, c.folder, c.row));
      ASSERT_EQ(rows(*win->oDCFileBox), (std::vector<std::string>{"[..]", c.mark}));
      EXPECT_EQ(win->RemoteDir(), c.shown);
      QWidget& box = *win->oDCRemoteDir->widget();
      EXPECT_EQ(box.font().italic(), c.folder == papka);
      EXPECT_EQ(box.toolTip().startsWith(QString::fromUtf8("/" + papka + ":")), c.folder == papka);

      click(win->oCCFTPDisconnect);
      click(win->oCCFTPConnect);
      EXPECT_EQ(rows(*win->oDCFileBox), (std::vector<std::string>{"[..]", c.mark}));
      select(*win->oDCFileBox, c.mark);
      menu(*win->oDCFileBox, "Delete File");  // acts in the folder shown
      EXPECT_FALSE(fs::exists(remote(c.folder) / c.mark));
      root.write(remote(c.folder) / c.mark, "again");
      click(win->oCCSaveSetup);
    }
    const std::string ini = test::readFile(work() / "ZQFTP.INI");
    EXPECT_NE(ini.find(c.stored), std::string::npos) << ini;
    auto win = open();
    EXPECT_EQ(win->oDCFTPServer->TextValue(), serverText());
    EXPECT_EQ(win->oDCRemoteDir->TextValue(), c.shown);  // whole, not shortened
    EXPECT_EQ(win->oDCRemoteDir->widget()->font().italic(), c.folder == papka);
    click(win->oCCFTPConnect);
    EXPECT_EQ(rows(*win->oDCFileBox), (std::vector<std::string>{"[..]", c.mark}));
  }
  EXPECT_EQ(test::readFile(remote("?????") / "Q-MARK.txt"), "q");
  EXPECT_TRUE(boxes.boxes().empty());
}

// "Save Setup" over a settings file as an editor left it, with lines of its own ending in
// CR LF, LF or both: the next window reads back every field.
TEST_F(FtpWinKeptTest, SaveSetupOverAFileOfAnyLineEndsReadsBackEveryField) {
  const std::vector<const char*> cases[] = {
      {"\r\n", "\r\n", "\r\n", "\r\n"}, {"\n", "\n", "\n", "\n"}, {"\n", "\r\n", "\n", ""}};
  for (const auto& ends : cases) {
    const char* lines[] = {"[FTP]", "SERVER=old:21", "; a comment", "XKEY=1"};
    std::string text;
    for (std::size_t i = 0; i < std::size(lines); ++i) text += std::string(lines[i]) + ends[i];
    SCOPED_TRACE(::testing::PrintToString(text));
    root.write(work() / "ZQFTP.INI", text);
    {
      auto win = open();
      win->oDCFTPUser->TextValue("ann");
      win->oDCFTPPassword->TextValue("pass word");
      win->oDCFTPServer->TextValue("ftp.example:2121");
      win->oDCFTPProxy->TextValue("proxy:3128");
      win->oDCRemoteDir->TextValue("/pub");
      win->oDCUseHTTP->setChecked(true);
      click(win->oCCSaveSetup);
    }
    test::BoxRecorder told;
    auto win = open();
    EXPECT_EQ(win->oDCFTPUser->TextValue(), "ann");
    EXPECT_EQ(win->oDCFTPPassword->TextValue(), "pass word");
    EXPECT_EQ(win->oDCFTPServer->TextValue(), "ftp.example:2121");
    EXPECT_EQ(win->oDCFTPProxy->TextValue(), "proxy:3128");
    EXPECT_EQ(win->oDCRemoteDir->TextValue(), "/pub");
    EXPECT_TRUE(win->oDCUseHTTP->isChecked());
    EXPECT_TRUE(told.boxes().empty()) << told.boxes().front().text;
  }
}

// The server holds up.bin; a Send of a new up.bin that is stopped (Escape, "Disconnect") or
// whose file cannot take its name leaves the server's up.bin as it was and nothing else
// behind. A whole Send replaces it and writes over no other file of the folder.
TEST_F(FtpWinKeptTest, AStoppedOrFailedSendLeavesTheServersEarlierFile) {
  const std::string old = "OLD COPY ON SERVER";
  const std::string fresh(20 << 20, 'n');
  struct Case {
    const char* name;
    std::vector<std::string> serverOptions;
    std::function<void(FtpWin&)> stop;  // none: the Send runs to its end
    const char* box;                    // what the box says, or nothing
  } cases[] = {
      {"Escape", {}, [](FtpWin& w) { QTest::keyClick(w.oDCFileBox, Qt::Key_Escape); }, nullptr},
      {"Disconnect", {}, [](FtpWin& w) { click(w.oCCFTPDisconnect); }, nullptr},
      {"a rename refused for now",
       {"reply=RNFR:450 Busy"},
       nullptr,
       "The uploaded up.bin could not replace the one on the server: 450 Busy"},
  };
  root.write(work() / "up.bin", fresh);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server = std::make_unique<test::FtpServer>(c.serverOptions);
    root.write(remote("up.bin"), old);
    test::BoxRecorder told;
    auto win = open();
    connect(*win, server->password());
    select(*win->oDCLocalBox, "up.bin");
    if (c.stop)
      QObject::connect(win->oDCFTPBar, &QProgressBar::valueChanged, win->oDCFTPBar, [&](int step) {
        if (step == 3) QTimer::singleShot(0, [&] { c.stop(*win); });
      });
    menu(*win->oDCLocalBox, "Send File");
    EXPECT_EQ(test::readFile(remote("up.bin")), old);
    EXPECT_EQ(temporaryFiles(), std::vector<fs::path>{});
    if (c.box) {
      ASSERT_EQ(told.boxes().size(), 1u);
      EXPECT_NE(told.boxes()[0].text.find(c.box), std::string::npos) << told.boxes()[0].text;
      EXPECT_EQ(win->oDCFTPStatus->TextValue(), "File not sent");
    } else {
      EXPECT_TRUE(told.boxes().empty());
    }
  }

  server = std::make_unique<test::FtpServer>();
  root.write(remote("up.bin"), old);
  root.write(remote("up.bin.tmp"), "another file");
  auto win = open();
  connect(*win, server->password());
  select(*win->oDCLocalBox, "up.bin");
  menu(*win->oDCLocalBox, "Send File");
  EXPECT_EQ(win->oDCFTPStatus->TextValue(), "File sent");
  EXPECT_EQ(test::readFile(remote("up.bin")), fresh);
  EXPECT_EQ(test::readFile(remote("up.bin.tmp")), "another file");
  EXPECT_EQ(temporaryFiles(), std::vector<fs::path>{remote("up.bin.tmp")});
}

}  // namespace
