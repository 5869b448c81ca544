// The download dialog through its buttons, with a fake owner in place of the main window:
// the listing it starts from, the counts that steer "< Copy", the last row moved whole,
// the moves of all rows and the file list handed to GetFtp.

#include "app/get_ftp_win.h"

#include "platform/rt/strings.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <chrono>

#include "app/ftp_transfers.h"
#include "platform/rt/code_page.h"
#include "platform/rt/dates.h"
#include "platform/rt/switches.h"
#include "tests/support/ftp_server.h"
#include "tests/support/gui/box_recorder.h"
#include "tests/support/gui/screenshot.h"
#include "tests/support/temp_root.h"
#include "transfer/ftp_client/ftp_win.h"
#include "transfer/transfer_policy.h"

namespace app {
namespace {

class FakeOwner : public FtpDownloadOwner {
 public:
  rt::ArrayRef ListFtpFiles() override {
    ++listings;
    return listing;
  }
  void GetFtp(const rt::ArrayRef& files) override { downloads.push_back(files); }

  rt::ArrayRef listing = rt::makeArray();
  int listings = 0;
  std::vector<rt::ArrayRef> downloads;
};

rt::Date day(int d) {
  return rt::Date::fromYmd(2024, 3, d);
}

// A listing row as the server gives it: {name, size, date, time, attributes}.
rt::Value listed(const char* name, int size, int d) {
  return rt::makeArray({name, size, day(d), "10:00:00", "A"});
}

std::vector<std::string> names(const gui::DataBrowser& browse) {
  QCoreApplication::processEvents();
  std::vector<std::string> result;
  for (int row = 0; row < browse.RowCount(); ++row) result.push_back(browse.CellText(row, 0));
  return result;
}

std::vector<std::string> names(const rt::ArrayRef& files) {
  std::vector<std::string> result;
  for (const auto& row : *files) result.push_back(row.array()->at(0).string());
  return result;
}

using Names = std::vector<std::string>;

class GetFTPWinTest : public ::testing::Test {
 protected:
  void SetUp() override { hideWas = rt::SetDeleted(true); }  // as the main window does
  void TearDown() override { rt::SetDeleted(hideWas); }

  std::unique_ptr<GetFTPWin> open(std::initializer_list<rt::Value> rows) {
    for (const auto& row : rows) owner.listing->push_back(row);
    auto win = std::make_unique<GetFTPWin>(nullptr, owner);
    win->Show();
    QCoreApplication::processEvents();
    return win;
  }
  void click(GetFTPWin& win, const char* button) {
    QTest::mouseClick(win.ControlByName(button)->widget(), Qt::LeftButton);
    QCoreApplication::processEvents();
  }

  bool hideWas = false;
  FakeOwner owner;
};

TEST_F(GetFTPWinTest, OpensOnTheListingInTheServersOrder) {
  auto win = open({listed("b.zip", 300, 2), listed("a.zip", 10, 1), listed("c.zip", 5, 3)});
  EXPECT_EQ(owner.listings, 1);
  EXPECT_EQ(win->Caption(), "Files to Download and/or Apply");
  EXPECT_EQ(win->aFile, owner.listing);
  EXPECT_EQ(win->naRecCnt, 3u);
  EXPECT_EQ(win->ncRecCnt, 0u);

  const gui::DataBrowser& avail = win->Sub_Form1();
  EXPECT_EQ(names(avail), (Names{"b.zip", "a.zip", "c.zip"}));
  EXPECT_EQ(avail.CellText(0, 1), rt::DToC(day(2)));
  EXPECT_EQ(avail.CellText(0, 2), "300");
  EXPECT_EQ(avail.ColumnCaption(0), "File Name");
  EXPECT_EQ(avail.ColumnCaption(1), "File Date");
  EXPECT_EQ(avail.ColumnCaption(2), "FileSize");
  EXPECT_EQ(win->Sub_Form2().ColumnCaption(2), "File Size");
  EXPECT_EQ(names(win->Sub_Form2()), Names{});
  EXPECT_EQ(win->SwisAvail->RecNo(), 1);

  // The sub-windows: captions, their own columns only, the current row's fields.
  EXPECT_EQ(win->Sub_Form1().Caption(), "File Name");
  EXPECT_EQ(win->Sub_Form2().Caption(), "Selected Files");
  EXPECT_FALSE(win->Sub_Form1().PreventAutoLayout());
  EXPECT_TRUE(win->Sub_Form2().PreventAutoLayout());
  EXPECT_EQ(avail.ColumnCount(), 3);
  EXPECT_EQ(rt::AllTrim(win->Sub_Form1().FileName().string()), "b.zip");
  EXPECT_EQ(win->Sub_Form1().ModDate(), rt::Value(day(2)));
  EXPECT_EQ(win->Sub_Form1().Size(7), rt::Value(7));
  EXPECT_EQ(win->SwisAvail->FieldGet(rt::Value("Size")), rt::Value(7));
  win->Sub_Form1().Size(300);

  win->Sub_Form1().widget()->selectRow(1);
  click(*win, "PushButton2");
  test::saveScreenshot(win->widget(), "get_ftp_win");
}

// Both lists show all three columns at the dialog's size, the dates and sizes whole, without
// a scroll to the side.
TEST_F(GetFTPWinTest, EveryColumnShowsAtTheDialogsSize) {
  auto win = open({listed("Middleton.zip", 300000, 1), listed("Sankt Poelten-Zurich.zip", 5, 2)});
  click(*win, "PushButton2");
  for (const SubForm* form : {&win->Sub_Form1(), &win->Sub_Form2()}) {
    SCOPED_TRACE(form->Caption());
    const QTableView& view = *form->widget();
    EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0);
    const QHeaderView& header = *view.horizontalHeader();
    for (int column = 0; column < 3; ++column) {
      SCOPED_TRACE(column);
      EXPECT_LE(header.sectionViewportPosition(column) + header.sectionSize(column),
                view.viewport()->width());
      EXPECT_GE(header.sectionSize(column),
                header.fontMetrics().horizontalAdvance(
                    header.model()->headerData(column, Qt::Horizontal).toString()));
      for (int row = 0; column > 0 && row < form->RowCount(); ++row)
        EXPECT_GE(header.sectionSize(column),
                  view.fontMetrics().horizontalAdvance(
                      QString::fromStdString(form->CellText(row, column))));
    }
  }
}

TEST_F(GetFTPWinTest, EmptyListingStartsWithBothListsEmpty) {
  auto win = open({});
  EXPECT_EQ(win->naRecCnt, 0u);
  EXPECT_EQ(win->ncRecCnt, 0u);
  EXPECT_EQ(names(win->Sub_Form1()), Names{});
  EXPECT_EQ(names(win->Sub_Form2()), Names{});
}

TEST_F(GetFTPWinTest, CopyMovesTheSelectedRow) {
  auto win = open({listed("a.zip", 1, 1), listed("b.zip", 2, 2), listed("c.zip", 3, 3)});
  win->Sub_Form1().widget()->selectRow(1);
  click(*win, "PushButton2");
  EXPECT_EQ(names(win->Sub_Form1()), (Names{"a.zip", "c.zip"}));
  EXPECT_EQ(names(win->Sub_Form2()), (Names{"b.zip"}));
  EXPECT_EQ(win->Sub_Form2().CellText(0, 2), "2");
  EXPECT_EQ(win->naRecCnt, 2u);
  EXPECT_EQ(win->ncRecCnt, 1u);

  click(*win, "PushButton3");  // "< Copy" of the only chosen row: deleted, no blank row
  EXPECT_EQ(names(win->Sub_Form1()), (Names{"a.zip", "c.zip", "b.zip"}));
  EXPECT_EQ(names(win->Sub_Form2()), Names{});
  EXPECT_EQ(win->naRecCnt, 3u);
  EXPECT_EQ(win->ncRecCnt, 0u);
}

// "Copy >" of the only available archive moves it and leaves no blank row; a copy from a
// list without a row copies nothing.
TEST_F(GetFTPWinTest, CopyOfTheLastAvailableRowLeavesNoBlankRow) {
  auto win = open({listed("only.zip", 7, 4)});
  click(*win, "PushButton2");
  EXPECT_EQ(names(win->Sub_Form1()), Names{});
  EXPECT_EQ(names(win->Sub_Form2()), Names{"only.zip"});
  EXPECT_EQ(win->naRecCnt, 0u);
  EXPECT_EQ(win->ncRecCnt, 1u);

  click(*win, "PushButton2");  // nothing left to copy
  EXPECT_EQ(names(win->Sub_Form1()), Names{});
  EXPECT_EQ(names(win->Sub_Form2()), Names{"only.zip"});
  EXPECT_EQ(win->ncRecCnt, 1u);

  click(*win, "PushButton3");  // "< Copy" of the only chosen row, then of none
  click(*win, "PushButton3");
  EXPECT_EQ(names(win->Sub_Form1()), Names{"only.zip"});
  EXPECT_EQ(names(win->Sub_Form2()), Names{});
  EXPECT_EQ(win->naRecCnt, 1u);

  click(*win, "PushButton2");
  click(*win, "PushButton1");
  ASSERT_EQ(owner.downloads.size(), 1u);
  ASSERT_EQ(owner.downloads[0]->size(), 1u);
  EXPECT_EQ(*owner.downloads[0]->at(0).array(), (rt::Array{"only.zip", day(4), 7}));
}

TEST_F(GetFTPWinTest, AllThenCopyBackDecidesByTheCounts) {
  auto win = open({listed("a.zip", 1, 1), listed("b.zip", 2, 2)});
  click(*win, "PushButton4");  // "All >>"
  EXPECT_EQ(names(win->Sub_Form1()), Names{});
  EXPECT_EQ(names(win->Sub_Form2()), (Names{"a.zip", "b.zip"}));
  EXPECT_EQ(win->naRecCnt, 2u);
  EXPECT_EQ(win->ncRecCnt, 0u);

  // "< Copy" of the chosen list's current row, the last one moved; the chosen count is 0,
  // so the row is copied back and kept.
  click(*win, "PushButton3");
  EXPECT_EQ(names(win->Sub_Form1()), Names{"b.zip"});
  EXPECT_EQ(names(win->Sub_Form2()), (Names{"a.zip", "b.zip"}));
  EXPECT_EQ(win->naRecCnt, 3u);

  click(*win, "PushButton5");  // "<< All"
  EXPECT_EQ(names(win->Sub_Form1()), (Names{"b.zip", "a.zip", "b.zip"}));
  EXPECT_EQ(names(win->Sub_Form2()), Names{});

  click(*win, "PushButton1");
  ASSERT_EQ(owner.downloads.size(), 1u);
  EXPECT_EQ(names(owner.downloads[0]), Names{});  // nothing chosen: an empty list
  EXPECT_FALSE(win->IsVisible());
}

TEST_F(GetFTPWinTest, DownloadHandsOnTheChosenRowsInListOrder) {
  auto win = open({listed("a.zip", 1, 1), listed("b.zip", 2, 2), listed("c.zip", 3, 3)});
  win->Sub_Form1().widget()->selectRow(2);
  click(*win, "PushButton2");
  click(*win, "PushButton2");
  EXPECT_EQ(names(win->Sub_Form2()), (Names{"c.zip", "a.zip"}));
  click(*win, "PushButton1");
  ASSERT_EQ(owner.downloads.size(), 1u);
  EXPECT_EQ(names(owner.downloads[0]), (Names{"c.zip", "a.zip"}));
}

// The whole road over a real FTP server: the listing fills the dialog, the chosen archives
// are downloaded into "Merge\" and the merge window gets the list.
class TransfersOwner : public FtpDownloadOwner, public TransferOwner {
 public:
  // Settings for the server, with the data folder "C:\\Taxes\\" made in the root.
  TransfersOwner(const test::FtpServer& server, const test::TempRoot& root) {
    settings = {.TaxDbfPath = "C:\\Taxes\\",
                .TaxDriver = "DBFNTX",
                .TownName = "East",
                .ServerIP = server.host() + ":" + std::to_string(server.port()),
                .PassWord = server.password(),
                .UserName = server.user()};
    std::filesystem::create_directories(root.drive('c') / "Taxes");
  }
  rt::ArrayRef ListFtpFiles() override { return transfers.ListFtpFiles(); }
  void GetFtp(const rt::ArrayRef& files) override { transfers.GetFtp(files); }
  void openMergeWin(const rt::ArrayRef& files) override { merged.push_back(files); }
  const gui::Window* window() const override { return nullptr; }

  Settings settings;
  FtpTransfers transfers{settings, *this};
  std::vector<rt::ArrayRef> merged;
};

TEST_F(GetFTPWinTest, DownloadsTheChosenArchivesFromTheServer) {
  test::FtpServer server;
  test::TempRoot root;
  test::BoxRecorder boxes;
  root.write(server.root() / "Vorna" / "East.zip", "east");
  root.write(server.root() / "Vorna" / "West.zip", "west!");
  TransfersOwner ftp(server, root);

  GetFTPWin win(nullptr, ftp);
  win.Show();
  QCoreApplication::processEvents();
  Names listed = names(win.Sub_Form1());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (Names{"East.zip", "West.zip"}));
  const int west = win.Sub_Form1().CellText(0, 0) == "West.zip" ? 0 : 1;
  EXPECT_EQ(win.Sub_Form1().CellText(west, 2), "5");
  EXPECT_EQ(win.Sub_Form1().CellText(west, 1), rt::DToC(rt::Date::today()));

  win.Sub_Form1().widget()->selectRow(west);
  click(win, "PushButton2");
  click(win, "PushButton1");
  ASSERT_EQ(ftp.merged.size(), 1u);
  EXPECT_EQ(names(ftp.merged[0]), Names{"West.zip"});
  EXPECT_EQ(test::readFile(root.drive('c') / "Taxes" / "Merge" / "West.zip"), "west!");
  EXPECT_FALSE(std::filesystem::exists(root.drive('c') / "Taxes" / "Merge" / "East.zip"));
  EXPECT_TRUE(boxes.boxes().empty());
}

// An archive whose download failed is told once, as not downloaded, and the merge window
// never gets it (it would call it no proper zip file).
TEST_F(GetFTPWinTest, OnlyTheArchivesThatCameDownGoToTheMerge) {
  test::FtpServer server(std::vector<std::string>{"drop=drop.zip"});
  test::TempRoot root;
  test::BoxRecorder boxes;
  const auto pause = transfer::SetRetryPause(std::chrono::milliseconds(1));
  root.write(server.root() / "Vorna" / "drop.zip", std::string(300000, 'd'));
  root.write(server.root() / "Vorna" / "East.zip", "east");
  TransfersOwner ftp(server, root);

  GetFTPWin win(nullptr, ftp);
  win.Show();
  QCoreApplication::processEvents();
  click(win, "PushButton4");  // all
  click(win, "PushButton1");
  transfer::SetRetryPause(pause);
  ASSERT_EQ(ftp.merged.size(), 1u);
  EXPECT_EQ(names(ftp.merged[0]), Names{"East.zip"});
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_TRUE(boxes.boxes()[0].text.starts_with(
      "These archives were not downloaded:\n\"drop.zip\": The connection closed after "))
      << boxes.boxes()[0].text;
  EXPECT_EQ(test::readFile(root.drive('c') / "Taxes" / "Merge" / "East.zip"), "east");
  EXPECT_FALSE(std::filesystem::exists(root.drive('c') / "Taxes" / "Merge" / "drop.zip"));
}

// An archive named with accented letters shows as such and comes down under its name.
TEST_F(GetFTPWinTest, AccentedArchiveNamesShowAndComeDownWhole) {
  test::FtpServer server;
  test::TempRoot root;
  test::BoxRecorder boxes;
  root.write(server.root() / "Vorna" / "Sankt P\u00f6lten-Z\u00fcrich.zip", "sankt");
  TransfersOwner ftp(server, root);

  GetFTPWin win(nullptr, ftp);
  win.Show();
  QCoreApplication::processEvents();
  ASSERT_EQ(names(win.Sub_Form1()), Names{"Sankt P\xf6lten-Z\xfcrich.zip"});
  const QModelIndex cell = win.Sub_Form1().widget()->model()->index(0, 0);
  EXPECT_EQ(cell.data().toString(), QString::fromUtf8("Sankt P\u00f6lten-Z\u00fcrich.zip"));
  test::saveScreenshot(win.widget(), "get_ftp_win_accented");

  click(win, "PushButton2");
  click(win, "PushButton1");
  EXPECT_EQ(
      test::readFile(root.drive('c') / "Taxes" / "Merge" / "Sankt P\u00f6lten-Z\u00fcrich.zip"),
      "sankt");
  EXPECT_TRUE(boxes.boxes().empty());
}

// "Привет.zip" shows as "??????.zip" beside a real "??????.zip": its row is marked with its
// real name, and the archive that comes down into "Merge\" is that one, under that name, also
// when it has gone through "Copy >", "<< All" and "All >>".
TEST_F(GetFTPWinTest, AnArchiveTheProgramCannotShowComesDownUnderItsRealName) {
  test::FtpServer server;
  test::TempRoot root;
  test::BoxRecorder boxes;
  const std::string privet = "\u041f\u0440\u0438\u0432\u0435\u0442.zip";
  root.write(server.root() / "Vorna" / privet, "privet archive");
  root.write(server.root() / "Vorna" / "??????.zip", "qmarks");
  TransfersOwner ftp(server, root);

  GetFTPWin win(nullptr, ftp);
  win.Show();
  QCoreApplication::processEvents();
  ASSERT_EQ(names(win.Sub_Form1()), (Names{"??????.zip", "??????.zip"}));
  const int marked = win.Sub_Form1().CellText(0, 2) == "14" ? 0 : 1;
  QAbstractItemModel& model = *win.Sub_Form1().widget()->model();
  EXPECT_TRUE(model.index(marked, 0)
                  .data(Qt::ToolTipRole)
                  .toString()
                  .startsWith(QString::fromUtf8(privet + ":")));
  EXPECT_TRUE(model.index(marked, 0).data(Qt::FontRole).value<QFont>().italic());
  EXPECT_FALSE(model.index(1 - marked, 0).data(Qt::ToolTipRole).isValid());

  win.Sub_Form1().widget()->selectRow(marked);
  click(win, "PushButton2");
  click(win, "PushButton5");  // "<< All"
  click(win, "PushButton4");  // "All >>"
  ASSERT_EQ(names(win.Sub_Form2()), (Names{"??????.zip", "??????.zip"}));
  win.Sub_Form2().widget()->selectRow(win.Sub_Form2().CellText(0, 2) == "14" ? 1 : 0);
  click(win, "PushButton3");  // "< Copy" of the real "??????.zip"
  click(win, "PushButton1");
  const std::filesystem::path merge = root.drive('c') / "Taxes" / "Merge";
  EXPECT_EQ(test::readFile(merge / privet), "privet archive");
  EXPECT_FALSE(std::filesystem::exists(merge / "??????.zip"));
  ASSERT_EQ(ftp.merged.size(), 1u);
  ASSERT_EQ(ftp.merged[0]->size(), 1u);
  EXPECT_EQ(realName(ftp.merged[0]->at(0), 4), privet);
  EXPECT_TRUE(boxes.boxes().empty());
}

// Two archives on the server that would come down into one file of "Merge\": the first chosen
// comes down, the second is refused with a box and left out of the merge. A server without
// UTF8 may list two names that read alike ("caf\xC3\xA9.zip" and "caf\xE9.zip" both read
// "café.zip"), and names in other letters of any alphabet.
TEST_F(GetFTPWinTest, TheSecondOfTwoArchivesForOneLocalFileIsRefused) {
  struct Case {
    std::vector<std::string> serverOptions;
    std::string first, second;  // as the server holds them
    std::filesystem::path firstLocal, secondLocal;
    bool refused;
  } cases[] = {
      {{}, "East.zip", "EAST.zip", "East.zip", "EAST.zip", true},
      {{}, "EAST.zip", "East.zip", "EAST.zip", "East.zip", true},
      {{"raw-names"}, "caf\xC3\xA9.zip", "caf\xE9.zip", "caf\u00e9.zip", "caf\u00e9.zip", true},
      {{}, "Z\u00fcrich.zip", "Z\u00dcRICH.zip", "Z\u00fcrich.zip", "Z\u00dcRICH.zip", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first + " " + c.second);
    test::FtpServer server(c.serverOptions);
    test::TempRoot root;
    test::BoxRecorder boxes;
    root.write(server.root() / "Vorna" / c.first, "first");
    root.write(server.root() / "Vorna" / c.second, "the second, longer");
    TransfersOwner ftp(server, root);

    GetFTPWin win(nullptr, ftp);
    win.Show();
    QCoreApplication::processEvents();
    for (const char* size : {"5", "18"}) {  // "Copy >" of the first, then of the second
      win.Sub_Form1().widget()->selectRow(win.Sub_Form1().CellText(0, 2) == size ? 0 : 1);
      click(win, "PushButton2");
    }
    click(win, "PushButton1");

    const std::filesystem::path merge = root.drive('c') / "Taxes" / "Merge";
    const auto shown = [](const std::filesystem::path& local) {
      return rt::utf8ToAnsi(local.string());
    };
    EXPECT_EQ(test::readFile(merge / c.firstLocal), "first");
    ASSERT_EQ(ftp.merged.size(), 1u);
    if (!c.refused) {
      EXPECT_EQ(test::readFile(merge / c.secondLocal), "the second, longer");
      EXPECT_EQ(ftp.merged[0]->size(), 2u);
      EXPECT_TRUE(boxes.boxes().empty());
      continue;
    }
    if (c.secondLocal != c.firstLocal) {
      EXPECT_FALSE(std::filesystem::exists(merge / c.secondLocal));
    }
    EXPECT_EQ(names(ftp.merged[0]), Names{shown(c.firstLocal)});
    Names told;
    for (const auto& box : boxes.boxes()) told.push_back(box.text);
    EXPECT_EQ(told, Names{"These archives were not downloaded:\n\"" + shown(c.secondLocal) +
                          "\": it would come down into the same file as \"" + shown(c.firstLocal) +
                          "\"; rename one of the two on the server to download both"});
  }
}

// A server without UTF8 lists its names in its own bytes: the download dialog shows each as
// the FTP client window shows it, marks only the one the program cannot show, and brings the
// chosen one down under the name it shows.
TEST_F(GetFTPWinTest, ServerNamesShowAsTheClientWindowShowsThem) {
  test::FtpServer server(std::vector<std::string>{"raw-names"});
  test::TempRoot root;
  test::BoxRecorder boxes;
  const std::string mir = "\u041c\u0438\u0440.zip";
  for (const std::string name : {"caf\xC3\xA9.zip", "Z\xE9ro.zip", mir.c_str(), "plain.zip"})
    root.write(server.root() / "Vorna" / name, name);
  TransfersOwner ftp(server, root);
  GetFTPWin win(nullptr, ftp);
  win.Show();
  QCoreApplication::processEvents();
  Names dialog = names(win.Sub_Form1());

  const auto work = root.drive('c') / "Work";
  std::filesystem::create_directories(work);
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(work);  // the client window keeps its settings here
  Names client;
  {
    transfer::FtpWin window(nullptr);
    window.widget()->show();
    window.oDCFTPServer->TextValue(server.host() + ":" + std::to_string(server.port()));
    window.oDCFTPUser->TextValue(server.user());
    window.oDCFTPPassword->TextValue(server.password());
    window.oDCRemoteDir->TextValue("/Vorna");
    QTest::mouseClick(window.oCCFTPConnect->widget(), Qt::LeftButton);
    for (int i = 0; i < window.oDCFileBox->topLevelItemCount(); ++i)
      client.push_back(std::get<std::string>(transfer::MyListView::Value(
          *window.oDCFileBox->topLevelItem(i), transfer::MyListView::Name)));
  }
  std::filesystem::current_path(previous);
  std::erase(client, "[..]");
  std::sort(dialog.begin(), dialog.end());
  std::sort(client.begin(), client.end());
  EXPECT_EQ(dialog, (Names{"???.zip", "Z\xE9ro.zip", "caf\xE9.zip", "plain.zip"}));
  EXPECT_EQ(dialog, client);

  const Names shown = names(win.Sub_Form1());
  const int cafe = static_cast<int>(std::ranges::find(shown, "caf\xE9.zip") - shown.begin());
  QAbstractItemModel& model = *win.Sub_Form1().widget()->model();
  for (int row = 0; row < win.Sub_Form1().RowCount(); ++row)
    EXPECT_EQ(model.index(row, 0).data(Qt::ToolTipRole).isValid(),
              win.Sub_Form1().CellText(row, 0) == "???.zip")
        << win.Sub_Form1().CellText(row, 0);
  win.Sub_Form1().widget()->selectRow(cafe);
  click(win, "PushButton2");
  click(win, "PushButton1");
  EXPECT_EQ(test::readFile(root.drive('c') / "Taxes" / "Merge" / "caf\u00e9.zip"),
            "caf\xC3\xA9.zip");
  EXPECT_TRUE(boxes.boxes().empty());
}

}  // namespace
}  // namespace app
