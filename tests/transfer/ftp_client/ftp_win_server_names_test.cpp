// The FTP client window and the server's names as they stand when a file moves: a Send's
// working name as the server holds it then, a Receive whose local file cannot be written or
// would be another server file's too, and a stalled Receive told in the program's words.

#include <cerrno>

#include "platform/rt/code_page.h"
#include "tests/transfer/ftp_client/ftp_win_fixture.h"

namespace {

namespace fs = std::filesystem;
using transfer::MyListView;

class FtpWinServerNamesTest : public test::FtpWinFixture {
 protected:
  // Clicks the row of that name and size, as the user tells two rows of one name apart.
  static void selectSized(MyListView& list, const std::string& name, int64_t size) {
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
      QTreeWidgetItem* item = list.topLevelItem(i);
      if (std::get<std::string>(MyListView::Value(*item, MyListView::Name)) == name &&
          std::get<int64_t>(MyListView::Value(*item, MyListView::Size)) == size)
        return select(list, item);
    }
    ADD_FAILURE() << "no row " << name << " of " << size << " bytes";
  }
};

// A file at the working name that came after the list was shown, or whose listing line cannot
// be read (its month in German, SIZE refused), keeps its place through a Send.
TEST_F(FtpWinServerNamesTest, ASendTakesNoWorkingNameTheServerHoldsThen) {
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, std::vector<std::string>{"unreadable=up2.bin.tmp"}}) {
    SCOPED_TRACE(options.empty() ? "came after the list" : options.front());
    server = std::make_unique<test::FtpServer>(options);
    root.write(work() / "up2.bin", "fresh");
    root.write(remote("up2.bin"), "old");
    auto win = open();
    connect(*win, server->password());
    root.write(remote("up2.bin.tmp"), "another program's");  // after the list was shown
    select(*win->oDCLocalBox, "up2.bin");
    menu(*win->oDCLocalBox, "Send File");
    EXPECT_EQ(win->oDCFTPStatus->TextValue(), "File sent");
    EXPECT_EQ(test::readFile(remote("up2.bin")), "fresh");
    EXPECT_EQ(test::readFile(remote("up2.bin.tmp")), "another program's");
    EXPECT_FALSE(fs::exists(remote("up2.bin.1.tmp")));
    EXPECT_TRUE(boxes.boxes().empty());
  }
}

// A Receive into a name a local folder holds says so with the path as the program shows it.
TEST_F(FtpWinServerNamesTest, AReceiveOntoAFolderNamesItTheProgramsWay) {
  root.write(remote("ok.bin"), "data");
  fs::create_directories(work() / "ok.bin" / "inside");
  auto win = open();
  connect(*win, server->password());
  select(*win->oDCFileBox, "ok.bin");
  menu(*win->oDCFileBox, "Receive File");
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, "Cannot write C:\\Work\\ok.bin: " + rt::systemErrorText(EISDIR));
  EXPECT_EQ(win->oDCFTPStatus->TextValue(), "Could not receive file ok.bin");
  EXPECT_TRUE(fs::is_directory(work() / "ok.bin" / "inside"));
}

// A Receive that stalls is told with its action and file, in the program's words.
TEST_F(FtpWinServerNamesTest, AStalledReceiveIsToldInTheProgramsWords) {
  server = std::make_unique<test::FtpServer>(std::vector<std::string>{"slow=slow.bin"});
  root.write(remote("slow.bin"), std::string(4 << 20, 's'));
  auto win = open();
  connect(*win, server->password());
  win->oFTP->SetTimeouts({.connect = std::chrono::seconds(5),
                          .stall = std::chrono::seconds(2),
                          .lowSpeed = 1 << 20,
                          .listing = std::chrono::seconds(5)});
  select(*win->oDCFileBox, "slow.bin");
  menu(*win->oDCFileBox, "Receive File");
  ASSERT_EQ(boxes.boxes().size(), 1u) << win->oDCFTPStatus->TextValue();
  EXPECT_EQ(boxes.boxes()[0].text,
            "Could not receive slow.bin: the transfer stalled: less than 1,048,576 bytes a "
            "second for 2 seconds");
  EXPECT_FALSE(fs::exists(work() / "slow.bin"));
}

// A server that does not announce UTF8 holds "caf\xC3\xA9.zip" and "caf\xE9.zip", which both
// show as "café.zip": neither is received into the one local file they would share, and a box
// says why.
TEST_F(FtpWinServerNamesTest, TwoServerFilesThatShowAlikeNeverShareALocalFile) {
  server = std::make_unique<test::FtpServer>(std::vector<std::string>{"raw-names"});
  root.write(remote("caf\xC3\xA9.zip"), "utf-8 named");
  root.write(remote("caf\xE9.zip"), "latin-1 named, longer");
  auto win = open();
  connect(*win, server->password());
  for (const int64_t size : {11, 21}) {
    SCOPED_TRACE(size);
    test::BoxRecorder told;
    selectSized(*win->oDCFileBox, "caf\xE9.zip", size);
    menu(*win->oDCFileBox, "Receive File");
    ASSERT_EQ(told.boxes().size(), 1u);
    EXPECT_NE(told.boxes()[0].text.find("Two files on the server show as caf\xC3\xA9.zip"),
              std::string::npos)
        << told.boxes()[0].text;
    EXPECT_EQ(win->oDCFTPStatus->TextValue(), "Could not receive file caf\xE9.zip");
  }
  EXPECT_FALSE(fs::exists(work() / "caf\xC3\xA9.zip"));
}

}  // namespace
