// The FTP client's lists at their edges: the local list inside the drives, the parent row of
// both lists, folder names that are no names, listing rows that name another folder, and
// names the program cannot show.

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

#include <QDir>

#include "platform/rt/dates.h"
#include "tests/transfer/ftp_client/ftp_win_fixture.h"

namespace {

namespace fs = std::filesystem;
using transfer::MyListView;

class FtpWinNamesTest : public test::FtpWinFixture {
 protected:
  // A row's text in a column ("Date", "Time", "Attr").
  static std::string cell(MyListView& list, const std::string& row, MyListView::Column column) {
    QTreeWidgetItem* item = find(list, row);
    return item ? std::get<std::string>(MyListView::Value(*item, column)) : "";
  }
  // Dates a folder 3 February 2021, at noon local time.
  static void dateFolder(const fs::path& folder) {
    std::tm noon{};
    noon.tm_year = 121;
    noon.tm_mon = 1;
    noon.tm_mday = 3;
    noon.tm_hour = 12;
    noon.tm_isdst = -1;
    const timespec stamp{std::mktime(&noon), 0};
    const timespec times[] = {stamp, stamp};
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
  }
  static std::string folderDate() { return rt::DToC(rt::Date::fromYmd(2021, 2, 3)); }
  // Clicks the row of that name and size, as the user tells two rows of one name apart.
  static void selectSized(MyListView& list, const std::string& name, int64_t size) {
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
      QTreeWidgetItem* item = list.topLevelItem(i);
      if (std::get<std::string>(MyListView::Value(*item, MyListView::Name)) == name &&
          std::get<int64_t>(MyListView::Value(*item, MyListView::Size)) == size) {
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(item).center());
        return;
      }
    }
    ADD_FAILURE() << "no row " << name << " of " << size << " bytes";
  }
};

TEST_F(FtpWinNamesTest, TheLocalListNeverLeavesTheDrives) {
  root.write(root.path() / "secret.key", "the key");
  fs::create_directory_symlink(root.path(), work() / "out");
  auto win = open();

  doubleClick(*win->oDCLocalBox, "[..]");
  EXPECT_EQ(win->LocalDir(), "C:\\");
  EXPECT_EQ(rows(*win->oDCLocalBox), (std::vector<std::string>{"[..]", "[Work]"}));
  EXPECT_EQ(cell(*win->oDCLocalBox, "[..]", MyListView::Date), rt::DToC(rt::Today()));
  EXPECT_EQ(cell(*win->oDCLocalBox, "[..]", MyListView::Attr), "D");
  doubleClick(*win->oDCLocalBox, "[..]");  // at the root: the same folder again
  EXPECT_EQ(win->LocalDir(), "C:\\");
  EXPECT_EQ(fs::current_path(), root.drive('c'));
  EXPECT_EQ(win->oDCLocalBox->CurrentItemNo(), 1);

  // A link that leads out of the drives cannot be entered: the list shows its folder again.
  doubleClick(*win->oDCLocalBox, "[Work]");
  const std::vector<std::string> work = rows(*win->oDCLocalBox);
  doubleClick(*win->oDCLocalBox, "[out]");
  EXPECT_EQ(win->LocalDir(), "C:\\Work");
  EXPECT_EQ(rows(*win->oDCLocalBox), work);
  // A working folder under no drive gives way to C:\.
  fs::current_path(root.path());
  win->FillLocalBox();
  EXPECT_EQ(win->LocalDir(), "C:\\");
  EXPECT_EQ(fs::current_path(), root.drive('c'));
  for (const std::string& row : rows(*win->oDCLocalBox)) EXPECT_NE(row, "secret.key");
}

TEST_F(FtpWinNamesTest, TheParentRowShowsTheListingsOwnEntry) {
  server = std::make_unique<test::FtpServer>(std::vector<std::string>{"dot-folders"});
  fs::create_directory(remote("pub"));
  fs::create_directory(work() / "docs");
  auto win = open();
  dateFolder(work());
  doubleClick(*win->oDCLocalBox, "[docs]");
  EXPECT_EQ(cell(*win->oDCLocalBox, "[..]", MyListView::Date), folderDate());
  EXPECT_EQ(cell(*win->oDCLocalBox, "[..]", MyListView::Time), "12:00:00");
  EXPECT_EQ(rows(*win->oDCLocalBox).front(), "[..]");

  connect(*win, server->password());
  dateFolder(server->root());
  doubleClick(*win->oDCFileBox, "[pub]");
  EXPECT_EQ(rows(*win->oDCFileBox), (std::vector<std::string>{"[..]"}));
  EXPECT_EQ(cell(*win->oDCFileBox, "[..]", MyListView::Date), folderDate());
  EXPECT_EQ(cell(*win->oDCFileBox, "[..]", MyListView::Attr), "D");
}

TEST_F(FtpWinNamesTest, FolderNamesThatAreNoNamesAreRefused) {
  fs::create_directory(work() / "docs");
  auto win = open();
  doubleClick(*win->oDCLocalBox, "[docs]");
  answerDialog([](QLineEdit& edit, QPushButton& ok, QPushButton& cancel) {
    edit.setText("..");
    ok.click();
    cancel.click();
  });
  menu(*win->oDCLocalBox, "Create Directory");
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, "Directory name .. already exists !");

  connect(*win, server->password());
  for (const char* name : {"..", "a/../../b"}) {
    answerDialog([name](QLineEdit& edit, QPushButton& ok, QPushButton&) {
      edit.setText(name);
      ok.click();
    });
    menu(*win->oDCFileBox, "Create Directory");
    ASSERT_FALSE(boxes.boxes().empty());
    EXPECT_EQ(boxes.boxes().back().caption, "FTP Error 12016") << name;
  }
  EXPECT_FALSE(fs::exists(server->root().parent_path() / "b"));
  select(*win->oDCFileBox, "[..]");
  menu(*win->oDCFileBox, "Remove Directory");
  EXPECT_EQ(boxes.boxes().back().caption, "FTP Error 12016");
}

// The window with the status texts it showed, in order.
class StatusRecordingWin : public transfer::FtpWin {
 public:
  using FtpWin::FtpWin;
  void FTPStatus(const std::string& text) override {
    said.push_back(text);
    FtpWin::FTPStatus(text);
  }
  std::vector<std::string> said;
};

// A listing row "../x" names the parent folder's x: neither Delete nor Receive asks the
// server for it.
TEST_F(FtpWinNamesTest, AListingRowThatNamesAnotherFolderIsNotAskedFor) {
  server = std::make_unique<test::FtpServer>(
      std::vector<std::string>{"line=-rw-r--r--   1 owner    group           5 Jan 01 10:00 ../x"});
  root.write(remote("x"), "keep");
  fs::create_directory(remote("pub"));
  StatusRecordingWin win(nullptr);
  win.widget()->show();
  connect(win, server->password());
  doubleClick(*win.oDCFileBox, "[pub]");
  for (const char* command : {"Delete File", "Receive File"}) {
    SCOPED_TRACE(command);
    select(*win.oDCFileBox, "../x");
    win.said.clear();
    test::BoxRecorder told;
    menu(*win.oDCFileBox, command);
    EXPECT_EQ(test::readFile(remote("x")), "keep");
    ASSERT_EQ(told.boxes().size(), 1u);
    EXPECT_EQ(told.boxes()[0].caption, "FTP Error 12016");
    EXPECT_EQ(told.boxes()[0].text, "Not a plain file name: ../x");
    for (const std::string& said : win.said) EXPECT_NE(said, "Sending Request ... ");
  }
  EXPECT_EQ(win.oDCFTPStatus->TextValue(), "Could not receive file ../x");
  EXPECT_FALSE(fs::exists(work() / "x"));
}

// Local folder commands take plain names only, as the remote ones do: a typed name with path
// parts, or the parent row, makes and removes nothing anywhere, and says why.
TEST_F(FtpWinNamesTest, LocalFolderCommandsTakePlainNamesOnly) {
  fs::create_directory(work() / "docs");
  auto win = open();
  doubleClick(*win->oDCLocalBox, "[docs]");
  const auto tree = [this] {
    std::vector<fs::path> paths;
    for (const auto& entry : fs::recursive_directory_iterator(root.path()))
      paths.push_back(entry.path());
    return paths;
  };
  const std::vector<fs::path> before = tree();
  const std::string absolute = (root.path() / "ABSOLUTE").string();
  for (const std::string& typed :
       {std::string("../../../ESCAPED"), absolute, std::string("a\\b")}) {
    SCOPED_TRACE(typed);
    answerDialog([typed](QLineEdit& edit, QPushButton& ok, QPushButton&) {
      edit.setText(QString::fromStdString(typed));
      ok.click();
    });
    test::BoxRecorder told;
    menu(*win->oDCLocalBox, "Create Directory");
    ASSERT_EQ(told.boxes().size(), 1u);
    EXPECT_EQ(told.boxes()[0].caption, "Error");
    EXPECT_EQ(told.boxes()[0].text, "Not a plain file name: " + typed);
    EXPECT_EQ(tree(), before);
  }
  select(*win->oDCLocalBox, "[..]");
  menu(*win->oDCLocalBox, "Remove Directory");
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, "Not a plain file name: ..");
  EXPECT_TRUE(fs::is_directory(work() / "docs"));
}

// A name the program cannot show, "Привет.txt", shows as "??????.txt" beside a real
// "??????.txt", on both sides; the user tells the rows apart by their sizes, and every command
// acts on the file of the row picked, with its real name.
TEST_F(FtpWinNamesTest, EveryCommandActsOnTheRowsRealName) {
  const std::string privet = "\u041f\u0440\u0438\u0432\u0435\u0442.txt";
  const std::string qmarks = "??????.txt";
  const fs::path files[] = {work() / privet, work() / qmarks, remote(privet), remote(qmarks)};
  const std::string bytes[] = {"local privet, 21 byte", "local qmarks!!", "remote privet",
                               "remote qmarks, 19 b."};
  struct Case {
    bool remoteList;
    int row;  // the file of the row picked: 0 and 1 local, 2 and 3 remote
    const char* command;
    int gone;  // the file the command removes, or -1
    int to;    // the file the command writes the row's bytes to, or -1
  };
  const Case cases[] = {
      {true, 2, "Receive File", -1, 0}, {true, 3, "Receive File", -1, 1},
      {false, 0, "Send File", -1, 2},   {false, 1, "Send File", -1, 3},
      {true, 2, "Delete File", 2, -1},  {true, 3, "Delete File", 3, -1},
      {false, 0, "Delete File", 0, -1}, {false, 1, "Delete File", 1, -1},
  };
  auto win = open();
  connect(*win, server->password());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " of the " + (c.row % 2 ? "??????" : "privet") + " row");
    for (int i = 0; i < 4; ++i) root.write(files[i], bytes[i]);
    win->FillLocalBox();
    win->FillFileBox();
    MyListView& list = c.remoteList ? *win->oDCFileBox : *win->oDCLocalBox;
    selectSized(list, qmarks, static_cast<int64_t>(bytes[c.row].size()));
    menu(list, c.command);
    EXPECT_TRUE(boxes.boxes().empty()) << boxes.boxes().front().text;
    for (int i = 0; i < 4; ++i) {
      if (i == c.gone)
        EXPECT_FALSE(fs::exists(files[i])) << i;
      else
        EXPECT_EQ(test::readFile(files[i]), i == c.to ? bytes[c.row] : bytes[i]) << i;
    }
  }
}

// The marks that tell the user a name is not shown as it is, and the folders of such names:
// "Папка" shows as "[?????]" beside a real "?????".
TEST_F(FtpWinNamesTest, NamesTheProgramCannotShowAreMarkedAndTheirFoldersWork) {
  const std::string folder = "\u041f\u0430\u043f\u043a\u0430";
  for (const fs::path& side : {work(), server->root()}) {
    root.write(side / folder / "inside.txt", "in");
    fs::create_directory(side / "?????");
    fs::create_directory(side / (folder + "2"));
  }
  auto win = open();
  connect(*win, server->password());
  // The row whose tip names that real name; the other rows of its shown name carry none.
  const auto rowOf = [](MyListView& list, const std::string& real) -> QTreeWidgetItem* {
    const QString tip = QString::fromUtf8(real) + ":";
    QTreeWidgetItem* found = nullptr;
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
      QTreeWidgetItem* item = list.topLevelItem(i);
      EXPECT_EQ(item->font(0).italic(), !item->toolTip(0).isEmpty());
      if (item->toolTip(0).startsWith(tip)) found = item;
    }
    return found;
  };
  for (MyListView* list : {win->oDCLocalBox, win->oDCFileBox}) {
    const bool remote = list == win->oDCFileBox;
    SCOPED_TRACE(remote ? "remote" : "local");
    const fs::path side = remote ? server->root() : work();
    QTreeWidgetItem* second = rowOf(*list, folder + "2");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->text(0), "[?????2]");
    ASSERT_NE(rowOf(*list, folder), nullptr);
    EXPECT_EQ(rowOf(*list, folder)->text(0), "[?????]");
    EXPECT_EQ(rowOf(*list, "?????"), nullptr);  // a name shown as it is has no mark

    select(*list, second);
    menu(*list, "Remove Directory");
    EXPECT_FALSE(fs::exists(side / (folder + "2")));
    EXPECT_TRUE(fs::is_directory(side / "?????"));

    doubleClick(*list, rowOf(*list, folder));
    EXPECT_EQ(rows(*list), (std::vector<std::string>{"[..]", "inside.txt"}));
    EXPECT_EQ(remote ? win->RemoteDir() : win->LocalDir(), remote ? "/?????" : "C:\\Work\\?????");
    select(*list, "inside.txt");
    menu(*list, remote ? "Receive File" : "Delete File");
    if (!remote) {
      EXPECT_FALSE(fs::exists(work() / folder / "inside.txt"));
      doubleClick(*list, "[..]");  // back to C:\Work, where the download lands
      EXPECT_EQ(win->LocalDir(), "C:\\Work");
    }
  }
  EXPECT_EQ(test::readFile(work() / "inside.txt"), "in");
  EXPECT_TRUE(boxes.boxes().empty());
}

// Typed text the code page cannot hold goes nowhere: not into a folder's name, not into
// "ZQFTP.INI", not to the server as a login.
TEST_F(FtpWinNamesTest, TypedTextTheCodePageCannotHoldIsRefused) {
  auto win = open();
  connect(*win, server->password());
  const std::string ini = test::readFile(work() / "ZQFTP.INI");
  for (MyListView* list : {win->oDCLocalBox, win->oDCFileBox}) {
    answerDialog([](QLineEdit& edit, QPushButton& ok, QPushButton& cancel) {
      edit.setText(QStringLiteral(u"Pa\u0142ka"));
      ok.click();  // refused: the dialog stays
      cancel.click();
    });
    menu(*list, "Create Directory");
  }
  ASSERT_EQ(boxes.boxes().size(), 2u);
  for (const gui::BoxRequest& box : boxes.boxes()) {
    EXPECT_EQ(box.caption, "ERROR");
    EXPECT_NE(box.text.find("The name holds \u0142 that the program cannot keep"),
              std::string::npos)
        << box.text;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(server->root()), {}), 0);
  EXPECT_EQ(rows(*win->oDCLocalBox), (std::vector<std::string>{"[..]", "ZQFTP.INI"}));

  click(win->oCCFTPDisconnect);
  qobject_cast<QLineEdit*>(win->oDCFTPUser->widget())->setText(QStringLiteral(u"Pawe\u0142"));
  click(win->oCCSaveSetup);
  ASSERT_EQ(boxes.boxes().size(), 3u);
  EXPECT_NE(boxes.boxes()[2].text.find("User ID holds \u0142"), std::string::npos);
  EXPECT_EQ(test::readFile(work() / "ZQFTP.INI"), ini);

  win->oDCFTPUser->TextValue(server->user());
  qobject_cast<QLineEdit*>(win->oDCFTPPassword->widget())->setText(QStringLiteral(u"has\u0142o"));
  click(win->oCCFTPConnect);
  ASSERT_EQ(boxes.boxes().size(), 4u);
  EXPECT_NE(boxes.boxes()[3].text.find("Password holds characters"), std::string::npos);
  EXPECT_EQ(boxes.boxes()[3].text.find("\u0142"), std::string::npos);
  EXPECT_FALSE(win->Connected());
}

// A server that does not speak UTF-8 cannot hold "Привет.txt": it is not sent under another
// name, and the box names it as it is, not as "??????.txt", the real file beside it.
TEST_F(FtpWinNamesTest, ANameTheServersCodePageCannotHoldIsNotSent) {
  server = std::make_unique<test::FtpServer>(std::vector<std::string>{"no-utf8"});
  const std::string privet = "\u041f\u0440\u0438\u0432\u0435\u0442.txt";
  root.write(work() / privet, "local bytes");
  root.write(work() / "??????.txt", "the other file");
  auto win = open();
  connect(*win, server->password());
  selectSized(*win->oDCLocalBox, "??????.txt", 11);
  menu(*win->oDCLocalBox, "Send File");
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].caption, "FTP Error 12016");
  EXPECT_TRUE(boxes.boxes()[0].utf8);
  EXPECT_EQ(boxes.boxes()[0].text,
            "The server does not take UTF-8 names, and code page 1252 cannot hold the name of " +
                privet + ": rename the file to send it.");
  EXPECT_EQ(std::distance(fs::directory_iterator(server->root()), {}), 0);
}

// The new-folder check compares what was typed with the real names: "?????" is refused only
// where a real "?????" stands, not beside "Папка", which shows so.
TEST_F(FtpWinNamesTest, TheNewFolderCheckComparesRealNames) {
  const std::string papka = "\u041f\u0430\u043f\u043a\u0430";
  fs::create_directory(work() / papka);
  fs::create_directory(remote(papka));
  auto win = open();
  connect(*win, server->password());
  for (MyListView* list : {win->oDCLocalBox, win->oDCFileBox}) {
    const fs::path side = list == win->oDCFileBox ? server->root() : work();
    SCOPED_TRACE(side);
    for (const char* expected : {"", "Directory name ????? already exists !"}) {
      answerDialog([](QLineEdit& edit, QPushButton& ok, QPushButton& cancel) {
        edit.setText("?????");
        ok.click();
        if (ok.window()->isVisible()) cancel.click();  // refused: the dialog stays
      });
      test::BoxRecorder told;
      menu(*list, "Create Directory");
      EXPECT_TRUE(fs::is_directory(side / "?????"));
      EXPECT_TRUE(fs::is_directory(side / papka));
      ASSERT_EQ(told.boxes().size(), *expected ? 1u : 0u);
      if (*expected) {
        EXPECT_EQ(told.boxes()[0].text, expected);
      }
    }
  }
}

// A server that does not announce UTF8 but names its files in UTF-8, or in another code page
// (1251 here): "Привет.txt" shows as "??????.txt", its bytes in code page 1251 as
// "Ïðèâåò.txt"; both are marked, and each comes down under the name its tip gives.
TEST_F(FtpWinNamesTest, NamesFromAServerThatDoesNotAnnounceUtf8AreMarkedUnlessClean) {
  server = std::make_unique<test::FtpServer>(std::vector<std::string>{"raw-names"});
  const std::string privet = "\u041f\u0440\u0438\u0432\u0435\u0442.txt";
  const std::string cp1251 = "\xCF\xF0\xE8\xE2\xE5\xF2.txt";  // Привет.txt in code page 1251
  const std::string read1252 = "\u00cf\u00f0\u00e8\u00e2\u00e5\u00f2.txt";
  root.write(remote(privet), "utf-8 named");
  root.write(remote(cp1251), "1251 named");
  root.write(remote("plain.txt"), "plain");
  root.write(remote("Caf\u00e9.txt"), "clean");
  auto win = open();
  connect(*win, server->password());
  struct Case {
    std::string shown;  // as the list shows it (code page 1252)
    std::string tip;    // how the tip begins; "" for no mark
    std::string local;  // the file a Receive makes
    std::string bytes;
  } cases[] = {
      {"??????.txt", privet + ": the program cannot show this name", privet, "utf-8 named"},
      {cp1251, read1252 + ": the server does not say how it writes names", read1252, "1251 named"},
      {"plain.txt", "", "plain.txt", "plain"},
      {"Caf\xe9.txt", "", "Caf\u00e9.txt", "clean"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.local);
    QTreeWidgetItem* item = find(*win->oDCFileBox, c.shown);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->font(0).italic(), !c.tip.empty());
    EXPECT_EQ(item->toolTip(0).left(static_cast<int>(QString::fromUtf8(c.tip).size())),
              QString::fromUtf8(c.tip));
    select(*win->oDCFileBox, item);
    menu(*win->oDCFileBox, "Receive File");
    EXPECT_EQ(test::readFile(work() / c.local), c.bytes);
  }
  EXPECT_TRUE(boxes.boxes().empty());
}

}  // namespace
