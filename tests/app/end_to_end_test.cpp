// The workflows end to end, as a clerk runs them from the main window: the demo data folder,
// its town archives on a real loopback FTP server, the dialogs driven through their buttons.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "app/main_window.h"
#include "app/settings.h"
#include "platform/ole/zip_archive.h"
#include "platform/ole/zip_control.h"
#include "platform/rt/paths.h"
#include "platform/rt/profile.h"
#include "platform/rt/strings.h"
#include "scripts/demo/demo_setup.h"
#include "tables/core/data_location.h"
#include "tables/core/table_server.h"
#include "tables/roll/arlmyr.h"
#include "tables/roll/dave.h"
#include "tests/merge/merge_fixture.h"
#include "tests/platform/ole/zip_test_archives.h"
#include "tests/support/ftp_server.h"
#include "tests/support/gui/box_recorder.h"
#include "transfer/bk_up_comp_plus.h"
#include "transfer/transfer_policy.h"

namespace test {
namespace {

namespace fs = std::filesystem;

// Rows of each live table: DAVE, ARLMYR, EXMPT, TAXES, PARTIAL, PARTNEW.
using Counts = std::array<int32_t, kPartNew + 1>;

// What each town archive brings to the demo's live tables: the current-year bills with
// their levies, exemptions and part payments, and the parcels the home tables lack.
constexpr Counts kEastonGain{1, 3, 1, 9, 1, 1};
constexpr Counts kWestonGain{2, 2, 1, 6, 1, 1};

Counts plus(Counts counts, const Counts& gain) {
  for (std::size_t i = 0; i < counts.size(); ++i) counts[i] += gain[i];
  return counts;
}

// The visible top-level window of that caption, or null.
QWidget* shownWindow(const std::string& caption) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle() == QString::fromStdString(caption)) return w;
  return nullptr;
}

void click(QWidget* window, const char* caption) {
  for (QPushButton* button : window->findChildren<QPushButton*>())
    if (button->text() == caption) {
      QTest::mouseClick(button, Qt::LeftButton);
      return;
    }
  ADD_FAILURE() << "no button " << caption;
}

// Selects the row of the file name in the download dialog's list of available archives.
void chooseArchive(QWidget* download, const QString& name) {
  QWidget* frame = download->findChild<QWidget*>("Sub_Form1");
  ASSERT_NE(frame, nullptr);
  auto* list = frame->findChild<QTableView*>();
  ASSERT_NE(list, nullptr);
  QCoreApplication::processEvents();  // the browser fills its rows
  QStringList listed;
  for (int row = 0; row < list->model()->rowCount(); ++row)
    listed << list->model()->index(row, 0).data().toString().trimmed();
  const int row = static_cast<int>(listed.indexOf(name));
  ASSERT_GE(row, 0) << name.toStdString() << " not in " << listed.join(", ").toStdString();
  list->selectRow(row);
}

// "Download and Merge Files" from the main window's menu: picks the archive and downloads it.
void downloadFromMenu(app::StandardSDIWindow& window, const QString& name) {
  window.Dispatch("FileReceive");
  QWidget* download = shownWindow("Files to Download and/or Apply");
  ASSERT_NE(download, nullptr);
  ASSERT_NO_FATAL_FAILURE(chooseArchive(download, name));
  click(download, "Copy >");
  click(download, "DownLoad and Merge Files");
  EXPECT_FALSE(download->isVisible());
}

// Presses "Merge Files" in the open merge window; its results text.
std::string mergeFromWindow() {
  QWidget* merge = shownWindow("Merge Files");
  if (!merge) {
    ADD_FAILURE() << "no merge window";
    return {};
  }
  QPointer<QLabel> results = merge->findChild<QLabel*>("cResults");
  click(merge, "Merge Files");
  const std::string text = results ? results->text().toStdString() : "";
  EXPECT_FALSE(merge->isVisible());
  QCoreApplication::processEvents();  // the main window lets the closed window go
  return text;
}

// The merge fixture's helpers read "C:\Taxes\" through the drive map, which here points at
// the demo's data folder.
class EndToEndTest : public MergeFixture {
 protected:
  EndToEndTest() {
    layout.root = root.path() / "demo";
    demo::useLayout(layout);
    demo::Settings settings;
    settings.userName = server.user();
    settings.password = server.password();
    settings.serverAddress = server.host() + ":" + std::to_string(server.port());
    demo::SetUp(layout, settings);
    ole::writeZipControlStorage(layout.programDir());
    fs::create_directories(server.root() / "Vorna");
    for (const char* town : {"Easton.zip", "Weston.zip"})
      fs::copy_file(layout.ftpRoot() / "Vorna" / town, server.root() / "Vorna" / town);

    fs::create_directories(rt::hostPath("C:\\Check"));  // where expectIndexesCurrent builds
    window = std::make_unique<app::StandardSDIWindow>();
    window->GetDataPaths();
    transfer::SetRetryPause(std::chrono::milliseconds(0));
  }
  ~EndToEndTest() override { window.reset(); }

  Counts counts() const {
    Counts result{};
    for (int table = kDave; table <= kPartNew; ++table) {
      tables::TableServer live(schema(Exchange(table)));
      EXPECT_TRUE(live.Used()) << schema(Exchange(table)).fileName;
      result[table] = live.RecCount();
    }
    return result;
  }

  void expectAllIndexesCurrent() const {
    for (int table = kDave; table <= kPartNew; ++table) expectIndexesCurrent(Exchange(table));
  }

  fs::path mergeFolder() const { return rt::hostPath("C:\\Taxes\\Merge\\"); }

  demo::Layout layout;
  FtpServer server;
  std::unique_ptr<app::StandardSDIWindow> window;
};

// The parcel keys as the demo writes them: SWIS + SBLKEY, 26 characters.
std::string westonParcel(const char* sblKey) {
  return rt::PadR(std::string("512689") + sblKey, 26);
}

TEST_F(EndToEndTest, DownloadAndMergeOneArchiveFromTheMenu) {
  test::BoxRecorder boxes;
  const Counts before = counts();
  ASSERT_NO_FATAL_FAILURE(downloadFromMenu(*window, "Weston.zip"));
  EXPECT_TRUE(readFile(mergeFolder() / "Weston.zip") ==
              readFile(server.root() / "Vorna" / "Weston.zip"));
  EXPECT_FALSE(fs::exists(mergeFolder() / "Easton.zip"));

  EXPECT_EQ(mergeFromWindow(), "Results :\r\n\r\nWeston.zip Extracted    File Merged");
  EXPECT_TRUE(boxes.boxes().empty()) << boxes.boxes().front().text;
  EXPECT_EQ(counts(), plus(before, kWestonGain));

  // The new parcels are found by their key, with this year's bills and not last year's.
  const int year = rt::Date::today().year();
  tables::DAVE parcels;
  ASSERT_TRUE(parcels.SetOrder(rt::Value("ARLMKEY")));
  tables::ARLMYR bills;
  for (const char* sblKey : {"5.-2-11", "5.-2-12"}) {
    SCOPED_TRACE(sblKey);
    const std::string key = westonParcel(sblKey);
    EXPECT_TRUE(parcels.Seek(rt::Value(key)));
    EXPECT_TRUE(bills.Seek(rt::Value(key + std::to_string(year) + "01")));
    EXPECT_FALSE(bills.Seek(rt::Value(key + std::to_string(year - 1) + "01")));
  }
  parcels.Close();
  bills.Close();
  expectAllIndexesCurrent();
}

TEST_F(EndToEndTest, MergeFilesOnlyTakesTheArchivesInMergeAndAddsNothingTheSecondTime) {
  test::BoxRecorder boxes;
  // Archives put into "Merge\" by hand: no download has made the work folder yet.
  for (const char* town : {"Easton.zip", "Weston.zip"})
    fs::copy_file(layout.ftpRoot() / "Vorna" / town, mergeFolder() / town);
  const Counts expected = plus(plus(counts(), kEastonGain), kWestonGain);

  for (int pass = 1; pass <= 2; ++pass) {
    SCOPED_TRACE(pass);
    window->Dispatch("FileMerge");
    const std::string results = mergeFromWindow();
    for (const char* town : {"Easton.zip", "Weston.zip"})
      EXPECT_NE(results.find(std::string("\r\n") + town + " Extracted    File Merged"),
                std::string::npos)
          << results;
    EXPECT_EQ(counts(), expected);
    expectAllIndexesCurrent();
  }
  EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(EndToEndTest, SendFilePacksAndUploadsTheTownArchiveAndReplacesItTheNextTime) {
  test::BoxRecorder boxes;
  const fs::path local = rt::hostPath("C:\\Taxes\\DnLoad\\Middleton.zip");
  const fs::path remote = server.root() / "Vorna" / "Middleton.zip";
  auto send = [&] {
    window->Dispatch("FileSend");
    QWidget* backUp = shownWindow("Back up Files from C:\\Taxes\\ - Middleton");
    ASSERT_NE(backUp, nullptr);
    click(backUp, "Back Up and Send File");
    EXPECT_FALSE(backUp->isVisible());
    QCoreApplication::processEvents();
    ASSERT_FALSE(boxes.boxes().empty());
    EXPECT_EQ(boxes.boxes().back().caption, "Sending File");
    EXPECT_TRUE(
        boxes.boxes().back().text.starts_with("Uploaded File C:\\Taxes\\DnLoad\\Middleton.zip"))
        << boxes.boxes().back().text;
    ASSERT_TRUE(fs::exists(remote));
    EXPECT_TRUE(readFile(remote) == readFile(local));
    EXPECT_EQ(std::system(("unzip -tq '" + remote.string() + "' >/dev/null").c_str()), 0);
    std::set<std::string> onServer;
    for (const auto& entry : fs::directory_iterator(server.root() / "Vorna"))
      onServer.insert(entry.path().filename().string());
    EXPECT_EQ(onServer, (std::set<std::string>{"Easton.zip", "Middleton.zip", "Weston.zip"}));
  };
  send();

  // A parcel added since: the second send replaces the archive with one that carries it.
  addLive(kDave, {{"SWIS", "512489"}, {"SBLKEY", "104.-1-1"}, {"FILEKEY", parcelKey(104)}});
  send();
  EXPECT_EQ(boxes.boxes().size(), 2u);
  const std::string unpacked = "C:\\Unpacked\\";
  fs::create_directories(rt::hostPath(unpacked));
  const std::string dave = "Dave.Dbf";
  ASSERT_EQ(ole::extractFiles(remote, {&dave, 1}, rt::hostPath(unpacked)), ole::ZipStatus::Ok);
  EXPECT_TRUE(readFile(rt::hostPath(unpacked + dave)) == readFile(rt::hostPath(liveFile(kDave))));
}

// The town changed under File Setup while the back-up dialog stands open: the dialog packs
// and uploads the new town's archive, replacing a stale one of that name in "DnLoad\".
TEST_F(EndToEndTest, SendFileTakesTheTownSavedAfterTheDialogOpened) {
  test::BoxRecorder boxes;
  const fs::path stale = rt::hostPath("C:\\Taxes\\DnLoad\\Newtown.zip");
  fs::create_directories(stale.parent_path());
  writeArchive(stale, {{"Old.dbf", "last year's rows"}});
  window->Dispatch("FileSend");
  QWidget* backUp = shownWindow("Back up Files from C:\\Taxes\\ - Middleton");
  ASSERT_NE(backUp, nullptr);

  window->Dispatch("FileSetup");
  QWidget* setup = shownWindow("Preferences");
  ASSERT_NE(setup, nullptr);
  auto* town = setup->findChild<QLineEdit*>("cName");
  ASSERT_NE(town, nullptr);
  town->setFocus();
  town->selectAll();
  QTest::keyClicks(town, "Newtown");
  click(setup, "Save");
  ASSERT_EQ(window->Settings().TownName, "Newtown");

  click(backUp, "Back Up and Send File");
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_TRUE(boxes.boxes()[0].text.starts_with("Uploaded File C:\\Taxes\\DnLoad\\Newtown.zip"))
      << boxes.boxes()[0].text;
  const fs::path remote = server.root() / "Vorna" / "Newtown.zip";
  ASSERT_TRUE(fs::exists(remote));
  EXPECT_TRUE(readFile(remote) == readFile(stale));
  const Members members = readArchive(remote);
  ASSERT_EQ(members.size(), 6u);
  EXPECT_EQ(members[0].first, "Dave.Dbf");
  EXPECT_TRUE(members[0].second == readFile(rt::hostPath(liveFile(kDave))));
  EXPECT_FALSE(fs::exists(server.root() / "Vorna" / "Middleton.zip"));
  EXPECT_FALSE(fs::exists(rt::hostPath("C:\\Taxes\\DnLoad\\Middleton.zip")));
}

// The default town's archive, "Zab CO., INC..zip", goes up, is listed, comes down and merges.
TEST_F(EndToEndTest, TheDefaultTownsArchiveMakesTheWholeRoundTrip) {
  test::BoxRecorder boxes;
  app::Settings settings = window->Settings();
  settings.TownName = app::kDefaultTownName;
  window->Settings(settings);
  window->Dispatch("FileSend");
  QWidget* backUp = shownWindow("Back up Files from C:\\Taxes\\ - Zab CO., INC.");
  ASSERT_NE(backUp, nullptr);
  click(backUp, "Back Up and Send File");
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_TRUE(boxes.boxes()[0].text.starts_with("Uploaded File")) << boxes.boxes()[0].text;
  EXPECT_TRUE(fs::exists(server.root() / "Vorna" / "Zab CO., INC..zip"));

  const Counts before = counts();
  ASSERT_NO_FATAL_FAILURE(downloadFromMenu(*window, "Zab CO., INC..zip"));
  EXPECT_EQ(mergeFromWindow(), "Results :\r\n\r\nZab CO., INC..zip Extracted    File Merged");
  EXPECT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(counts(), before);  // the office's own tables: nothing new
}

// However "Dulex.Ini" writes the data folder, the tables, the back-up, the download and the
// merge window work in that one folder, and no other folder appears beside it.
TEST_F(EndToEndTest, EveryWayOfWritingTheDataFolderLeadsToTheOneFolder) {
  test::BoxRecorder boxes;
  const fs::path drive = rt::hostPath("C:\\");
  auto folders = [&] {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(drive)) names.insert(entry.path().filename());
    return names;
  };
  const std::set<std::string> expected = folders();
  const Counts merged = plus(counts(), kWestonGain);
  for (const char* setting :
       {"C:\\Taxes", "C:\\Taxes\\", "  C:\\Taxes  ", "C:/Taxes", "C:/Taxes/", " C:/Taxes"}) {
    SCOPED_TRACE(setting);
    ASSERT_TRUE(rt::WritePrivateProfileString("Directories", "TaxData", setting, "Dulex.Ini"));
    ASSERT_EQ(rt::GetPrivateProfileString("Directories", "TaxData", "", "Dulex.Ini"),
              rt::AllTrim(setting));
    tables::ResetDataLocation();
    fs::remove_all(rt::hostPath("C:\\Taxes\\DnLoad"));
    fs::remove_all(rt::hostPath("C:\\Taxes\\Merge"));
    app::StandardSDIWindow main;
    main.GetDataPaths();
    transfer::SetRetryPause(std::chrono::milliseconds(0));
    EXPECT_EQ(main.Settings().TaxDbfPath, tables::GetDaveDbfPath());

    transfer::BkUpCompPlus backUp(&main, &main);
    backUp.PushButton1();
    EXPECT_TRUE(fs::exists(rt::hostPath("C:\\Taxes\\DnLoad\\Middleton.zip")));
    EXPECT_TRUE(boxes.boxes().back().text.starts_with("Uploaded File"))
        << boxes.boxes().back().text;

    auto list = rt::makeArray();
    list->push_back(rt::makeArray(
        {"Weston.zip", rt::Date::today(),
         static_cast<int64_t>(fs::file_size(server.root() / "Vorna" / "Weston.zip"))}));
    main.GetFtp(list);
    EXPECT_TRUE(fs::exists(mergeFolder() / "Weston.zip"));
    EXPECT_EQ(mergeFromWindow(), "Results :\r\n\r\nWeston.zip Extracted    File Merged");
    EXPECT_EQ(counts(), merged);
    EXPECT_EQ(folders(), expected);
  }
}

}  // namespace
}  // namespace test
