// The FTP client's lists at their edges: the local list inside the drives, the parent row of
// both lists, folder names that are no names, listing rows that name another folder, and
// local names outside the code page.

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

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

TEST_F(FtpWinNamesTest, AListingRowThatNamesAnotherFolderIsNotDeleted) {
  server = std::make_unique<test::FtpServer>(
      std::vector<std::string>{"line=-rw-r--r--   1 owner    group           5 Jan 01 10:00 ../x"});
  root.write(remote("x"), "keep");
  fs::create_directory(remote("pub"));
  auto win = open();
  connect(*win, server->password());
  doubleClick(*win->oDCFileBox, "[pub]");
  select(*win->oDCFileBox, "../x");
  menu(*win->oDCFileBox, "Delete File");
  EXPECT_EQ(test::readFile(remote("x")), "keep");
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].caption, "FTP Error 12016");
  EXPECT_NE(boxes.boxes()[0].text.find("../x"), std::string::npos);
}

// "Привет.txt" shows as "??????.txt": that row names no file the program can reach, and a
// remote "??????.txt" never lands on it.
TEST_F(FtpWinNamesTest, LocalNamesOutsideTheCodePageAreNotTakenForTheirQuestionMarks) {
  const fs::path privet = work() / "\u041f\u0440\u0438\u0432\u0435\u0442.txt";
  root.write(privet, "local bytes");
  auto win = open();
  connect(*win, server->password());
  select(*win->oDCLocalBox, "??????.txt");
  menu(*win->oDCLocalBox, "Send File");
  EXPECT_FALSE(fs::exists(remote("??????.txt")));

  root.write(remote("??????.txt"), "remote bytes");
  win->FillFileBox();
  select(*win->oDCFileBox, "??????.txt");
  menu(*win->oDCFileBox, "Receive File");
  EXPECT_EQ(test::readFile(privet), "local bytes");
  EXPECT_EQ(test::readFile(work() / "??????.txt"), "remote bytes");
}

}  // namespace
