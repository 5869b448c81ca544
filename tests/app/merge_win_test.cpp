// The merge window: its list, and "Merge Files" over real zip archives into live tables.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "app/ftp_transfers.h"
#include "app/main_window.h"
#include "app/merge_win.h"
#include "merge/folder_lock.h"
#include "platform/db/servers/db_server.h"
#include "platform/db/write_path/storage.h"
#include "platform/gui/app.h"
#include "platform/gui/text.h"
#include "platform/ole/zip_archive.h"
#include "platform/ole/zip_control.h"
#include "platform/rt/files.h"
#include "platform/rt/locale.h"
#include "platform/rt/paths.h"
#include "platform/rt/strings.h"
#include "tests/merge/merge_fixture.h"
#include "tests/platform/db/storage_faults.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/gui/box_clicker.h"
#include "tests/support/gui/box_recorder.h"
#include "tests/support/gui/screenshot.h"

namespace test {
namespace {

namespace fs = std::filesystem;

rt::ArrayRef fileList(std::initializer_list<std::pair<std::string, int>> files) {
  rt::ArrayRef list = rt::makeArray();
  for (const auto& [name, size] : files)
    list->push_back(rt::makeArray({name, rt::Date::fromYmd(2015, 3, 4), size}));
  return list;
}

// Marks a file immutable (root is not stopped by folder permissions) or, for another user,
// makes its folder read-only; undone on destruction.
class Undeletable {
 public:
  explicit Undeletable(const fs::path& file) : file_(file) {
    if (geteuid() != 0) {
      fs::permissions(file.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
      done_ = true;
      return;
    }
    done_ = setFlags(FS_IMMUTABLE_FL);
  }
  ~Undeletable() {
    if (geteuid() != 0)
      fs::permissions(file_.parent_path(), fs::perms::owner_all);
    else if (done_)
      setFlags(0);
  }
  bool done() const { return done_; }

 private:
  bool setFlags(int flags) {
    const int fd = open(file_.c_str(), O_RDONLY);
    if (fd < 0) return false;
    const bool ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return ok;
  }
  fs::path file_;
  bool done_ = false;
};

class MergeWinTest : public MergeFixture {
 protected:
  MergeWinTest() : locale_(rt::setLocale({'.', ',', "MM/DD/YYYY"})) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    gui::ensureApplication();
    ole::writeZipControlStorage(root.workDir());
    owner_ = std::make_unique<app::StandardSDIWindow>();
    settings_.TaxDbfPath = data;
    window = std::make_unique<app::MergeWin>(*owner_, settings_);
  }
  ~MergeWinTest() override {
    window.reset();
    owner_.reset();
    rt::setLocale(locale_);
  }

  fs::path merge() const { return rt::hostPath(data + "Merge\\"); }

  // Packs the work folder's six tables into "Merge\" + name, as a town's back-up does,
  // under their own names or in capitals.
  void packArchive(const std::string& name, std::vector<ole::ZipSource> extra = {},
                   bool capitals = false) {
    std::vector<ole::ZipSource> files;
    for (const tables::ExchangeTable& table : tables::ExchangeTables()) {
      const std::string file = tables::ArchiveFileName(table, tables::ArchiveFileUse::Merge);
      files.push_back({rt::hostPath(work + file), capitals ? rt::Upper(file) : file});
    }
    files.insert(files.end(), extra.begin(), extra.end());
    ASSERT_EQ(ole::compressFiles(merge() / name, files), ole::ZipStatus::Ok);
  }

  // A new parcel with its current bill and levy.
  void archiveRows() {
    addCopy(kDave, {{"SWIS", "123456"}, {"SBLKEY", "P9"}, {"FILEKEY", parcelKey(9)}});
    addCopy(kArlmyr, {{"FILEKEY", parcelKey(9)}, {"TAXYR", "2015"}, {"DESCCODE", "01"}});
    addCopy(kTaxes, {{"FILEKEY", billKey(9, "2015")}, {"TAXAMT", 12.5}});
  }

  // "Merge Files Only" over "Merge\" holding the archive `packed`, with this parcel, beside
  // `other`, which is no archive: the two rows it lists.
  rt::ArrayRef mergeOnlyListBeside(const std::string& packed, const std::string& other) {
    struct Owner : app::TransferOwner {
      void openMergeWin(const rt::ArrayRef& list) override { files = list; }
      const gui::Window* window() const override { return nullptr; }
      rt::ArrayRef files;
    } owner;
    archiveRows();
    packArchive(packed);
    std::ofstream(merge() / other) << "not an archive";
    app::FtpTransfers(settings_, owner).FileMerge();
    return owner.files;
  }

  std::string runMergeFiles(rt::ArrayRef files) {
    window->aGetFiles = std::move(files);
    window->Scatter();
    window->Show();
    QTest::mouseClick(window->ControlByName("PushButton1")->widget(), Qt::LeftButton);
    return window->ControlNamed("cResults").TextValue();
  }

  app::Settings settings_;
  std::unique_ptr<app::MergeWin> window;
  test::BoxRecorder boxes;

 private:
  rt::Locale locale_;
  FixedClock clock_{[this] { return today; }};  // the window's merges run on today
  std::unique_ptr<app::StandardSDIWindow> owner_;
};

TEST_F(MergeWinTest, ScatterShowsTheDataFolderAndTheArchives) {
  window->aGetFiles = fileList({{"ALongArchiveNameOverTwenty.zip", 1234567}, {"Town.zip", 512}});
  window->Scatter();
  EXPECT_EQ(window->cPath(), "C:\\Taxes\\");
  EXPECT_EQ(window->ControlNamed("cFiles2Merge").TextValue(),
            "Files to Merge :\r\n\r\nALongArchiveNameOver 03/04/2015  1,234,567\r\n" +
                rt::PadR("Town.zip", 20) + " 03/04/2015        512");
  EXPECT_EQ(window->Caption(), "Zab Ftp Merge Data");
  EXPECT_EQ(window->HyperLabel().Caption(), "Zab Ftp Merge Data");

  rt::setLocale({',', '.', "DD.MM.YYYY"});
  app::MergeWin other(*window->Owner(), settings_);
  other.aGetFiles = fileList({{"Town.zip", 1234567}});
  other.Scatter();
  EXPECT_EQ(other.ControlNamed("cFiles2Merge").TextValue(),
            "Files to Merge :\r\n\r\n" + rt::PadR("Town.zip", 20) + " 04.03.2015  1.234.567");
}

TEST_F(MergeWinTest, AnEmptyListOnlyAddsALineBreakAndCloses) {
  EXPECT_EQ(runMergeFiles(rt::makeArray()), "Results :\r\n");
  EXPECT_FALSE(window->IsVisible());
  EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(MergeWinTest, EachArchiveIsClearedCheckedExtractedAndMerged) {
  archiveRows();
  packArchive("Town1.zip");
  packArchive("Town2.zip", {}, true);
  std::ofstream(merge() / "NotZip.zip") << "not an archive";
  const std::string results =
      runMergeFiles(fileList({{"Town1.zip", 1}, {"NotZip.zip", 1}, {"Town2.zip", 1}}));
  EXPECT_EQ(results,
            "Results :\r\n"
            "\r\nTown1.zip Extracted    File Merged"
            "\r\nNotZip.zip NOT Proper Zip File   MISSING FILES"
            "\r\nTown2.zip Extracted    File Merged");
  EXPECT_FALSE(window->IsVisible());
  // An archive was not merged: the results are shown before the window goes.
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].caption, "Merge Files");
  EXPECT_EQ(boxes.boxes()[0].text, results);
  EXPECT_EQ(window->Caption(), "Zab Ftp Merge Data");
  EXPECT_EQ(liveRows(kDave, {"SBLKEY"}), (std::vector<std::string>{"P9"}));
  EXPECT_EQ(liveRows(kArlmyr, {"FILEKEY"}), (std::vector<std::string>{"123456P9"}));
  EXPECT_EQ(liveRows(kTaxes, {"TAXAMT"}), (std::vector<std::string>{"12.50"}));
  for (Exchange table : {kDave, kArlmyr, kTaxes}) expectIndexesCurrent(table);
  EXPECT_TRUE(fs::exists(merge() / "Town1.zip"));

  window->Show();
  test::saveScreenshot(window->widget(), "merge_win");
  // The list's columns line up: a fixed-pitch font.
  const QFontMetrics metrics(window->ControlNamed("cFiles2Merge").widget()->font());
  EXPECT_EQ(metrics.horizontalAdvance("iiii"), metrics.horizontalAdvance("WWWW"));
}

TEST_F(MergeWinTest, AFailedExtractionIsNotMerged) {
  archiveRows();
  const fs::path evil = root.write(root.path() / "evil.dbf", "outside");
  packArchive("Town.zip", {{evil, "../Evil.dbf"}});
  const std::string results = runMergeFiles(fileList({{"Town.zip", 1}}));
  EXPECT_TRUE(results.starts_with("Results :\r\n\r\nTown.zip NOT Extracted (zip status "))
      << results;
  EXPECT_TRUE(results.ends_with("): not merged")) << results;
  EXPECT_FALSE(fs::exists(merge() / "Evil.dbf"));
  EXPECT_TRUE(liveRows(kDave, {"SBLKEY"}).empty());
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, results);
}

TEST_F(MergeWinTest, AWorkFolderThatCannotBeEmptiedSkipsTheArchive) {
  archiveRows();
  packArchive("Town.zip");
  const fs::path stale = root.write(rt::hostPath(work) / "Stale.dbf", "left over");
  Undeletable keep(stale);
  if (!keep.done()) GTEST_SKIP() << "cannot protect a file here";
  EXPECT_EQ(runMergeFiles(fileList({{"Town.zip", 1}})),
            "Results :\r\n\r\nTown.zip NOT merged: the tables of an earlier archive could not "
            "be erased from C:\\Taxes\\Merge\\Tmp\\");
  EXPECT_TRUE(liveRows(kDave, {"SBLKEY"}).empty());
}

// Another merge of the data folder runs (in this process here; its lock held, its archive's
// tables in the work folder): "Merge Files" leaves the work folder as it is, merges nothing and
// says why.
TEST_F(MergeWinTest, AnotherMergeOfTheDataFolderKeepsItsWorkFolder) {
  archiveRows();
  packArchive("Town.zip");
  std::map<std::string, std::string> running;
  for (const auto& file : fs::directory_iterator(rt::hostPath(work)))
    running[file.path().filename().string()] = readFile(file.path());
  const merge::FolderLock other(rt::hostPath(data));
  ASSERT_TRUE(other.held());
  const std::string results = runMergeFiles(fileList({{"Town.zip", 1}}));
  EXPECT_EQ(results,
            "Results :\r\n\r\nTown.zip\r\n   Merge stopped: another merge of this data folder is "
            "running; merge again when it has ended");
  std::map<std::string, std::string> now;
  for (const auto& file : fs::directory_iterator(rt::hostPath(work)))
    now[file.path().filename().string()] = readFile(file.path());
  EXPECT_TRUE(now == running);
  EXPECT_TRUE(liveRows(kDave, {"SBLKEY"}).empty());
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, results);
}

// Counts the syncs of files and folders.
class CountedSyncs : public db::Storage {
 public:
  int fdatasync(int fd) override {
    ++syncs;
    return Storage::fdatasync(fd);
  }
  int syncFolder(const fs::path& folder) override {
    ++syncs;
    return Storage::syncFolder(folder);
  }
  std::atomic<int> syncs = 0;
};

// Counts the paints of a window's widgets.
class CountedPaints : public QObject {
 public:
  explicit CountedPaints(QWidget* window) : window_(window) { qApp->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (event->type() == QEvent::Paint && widget && widget->window() == window_) ++paints;
    return false;
  }
  int paints = 0;

 private:
  QWidget* window_;
};

// The window's merge writes the batches the merge command writes on the same archive while it
// paints (it committed the batch it had open at each of its answers, ten times a second).
// Batches end here only with their pass, so that the two count alike.
TEST_F(MergeWinTest, TheWindowsMergeSyncsAsOftenAsTheCommands) {
  constexpr int kParcels = 3'000;
  std::vector<Row> parcels, bills, levies;
  for (int number = 1; number <= kParcels; ++number) {
    parcels.push_back({{"SWIS", "123456"},
                       {"SBLKEY", "P" + std::to_string(number)},
                       {"FILEKEY", parcelKey(number)}});
    bills.push_back({{"FILEKEY", parcelKey(number)}, {"TAXYR", "2015"}, {"DESCCODE", "01"}});
    levies.push_back({{"FILEKEY", billKey(number, "2015")}, {"TAXAMT", number}});
  }
  addCopy(kDave, parcels);
  addCopy(kArlmyr, bills);
  addCopy(kTaxes, levies);
  packArchive("Town.zip");
  const fs::path live = rt::hostPath(data);
  const fs::path before = root.path() / "before";
  fs::create_directories(before);
  for (const fs::directory_entry& file : fs::directory_iterator(live))
    if (file.is_regular_file()) fs::copy_file(file, before / file.path().filename());

  struct LongBatches {
    std::chrono::milliseconds old = db::SetBatchTurn(std::chrono::hours(1));
    ~LongBatches() { db::SetBatchTurn(old); }
  } longBatches;
  CountedSyncs counted;
  const dbtest::UseStorage storage(counted);
  CountedPaints painted(window->widget());
  ASSERT_EQ(runMergeFiles(fileList({{"Town.zip", 1}})),
            "Results :\r\n\r\nTown.zip Extracted    File Merged");
  EXPECT_GT(painted.paints, 0);
  const int byTheWindow = counted.syncs.exchange(0);

  for (const fs::directory_entry& file : fs::directory_iterator(before))
    fs::copy_file(file, live / file.path().filename(), fs::copy_options::overwrite_existing);
  ASSERT_EQ(MergeFixture::merge(), merge::MergeOutcome::Merged);  // as the command merges
  EXPECT_EQ(byTheWindow, counted.syncs);
  EXPECT_EQ(liveRows(kArlmyr, {"FILEKEY"}).size(), std::size_t{kParcels});
}

// The lines a text shows, each with whether it shows in italics.
std::vector<std::pair<std::string, bool>> shownLines(QString text, bool richText) {
  QTextDocument page;
  if (richText)
    page.setHtml(text);
  else
    page.setPlainText(text.remove('\r'));
  std::vector<std::pair<std::string, bool>> lines;
  for (QTextBlock block = page.begin(); block.isValid(); block = block.next()) {
    lines.emplace_back();
    for (auto it = block.begin(); !it.atEnd(); ++it)
      for (const QChar c : it.fragment().text()) {
        if (c == QChar::LineSeparator) {
          lines.emplace_back();
          continue;
        }
        lines.back().first += gui::fromQString(c);
        lines.back().second = lines.back().second || it.fragment().charFormat().fontItalic();
      }
  }
  return lines;
}

std::vector<std::pair<std::string, bool>> shownLines(const gui::Control& control) {
  const auto* label = qobject_cast<const QLabel*>(control.widget());
  return shownLines(label->text(), label->textFormat() == Qt::RichText);
}

// "Merge Files Only" over "Merge\" holding "Привет.zip", which the program shows as
// "??????.zip", beside a "??????.zip" that is no archive: each row opens its own file, and the
// list and the results mark the row of the one the program cannot show, as the download
// dialog does: in italics, with its real name in the tip.
TEST_F(MergeWinTest, AnArchiveTheProgramCannotShowIsMergedFromItsOwnFile) {
  const rt::ArrayRef files =
      mergeOnlyListBeside("\u041f\u0440\u0438\u0432\u0435\u0442.zip", "??????.zip");
  ASSERT_EQ(files->size(), 2u);
  const int unshown = app::realName(files->at(0), 4).empty() ? 1 : 0;
  const std::string results = runMergeFiles(files);
  EXPECT_NE(results.find("\r\n??????.zip Extracted    File Merged"), std::string::npos) << results;
  EXPECT_NE(results.find("\r\n??????.zip NOT Proper Zip File"), std::string::npos) << results;
  EXPECT_EQ(liveRows(kDave, {"SBLKEY"}), (std::vector<std::string>{"P9"}));

  const QString realTip = gui::unshownNameTip("\u041f\u0440\u0438\u0432\u0435\u0442.zip");
  for (const char* name : {"cFiles2Merge", "cResults"}) {
    SCOPED_TRACE(name);
    const gui::Control& control = window->ControlNamed(name);
    const auto lines = shownLines(control);
    ASSERT_EQ(lines.size(), 4u);
    for (int row = 0; row < 2; ++row) {
      EXPECT_EQ(lines[2 + row].second, row == unshown) << lines[2 + row].first;
      EXPECT_TRUE(lines[2 + row].first.starts_with("??????.zip ")) << lines[2 + row].first;
    }
    EXPECT_FALSE(lines[0].second);
    EXPECT_EQ(control.widget()->toolTip().toStdString(), realTip.toStdString());
  }
  EXPECT_EQ(window->ControlNamed("cResults").TextValue(), results);
}

// "Łódź.zip" merged beside "?ód?.zip", which is no archive: the closing box, shown and
// clicked, marks the line of the one the program cannot show as the results do (it once
// showed both as "?ód?.zip", unmarked).
TEST_F(MergeWinTest, TheClosingBoxMarksANameTheProgramCannotShow) {
  const rt::ArrayRef files = mergeOnlyListBeside("\u0141\u00f3d\u017a.zip", "?\u00f3d?.zip");
  ASSERT_EQ(files->size(), 2u);
  test::BoxClicker shown;
  const std::string results = runMergeFiles(files);
  EXPECT_FALSE(window->IsVisible());
  ASSERT_EQ(shown.boxes().size(), 1u);
  const test::BoxClicker::Shown& box = shown.boxes()[0];
  EXPECT_EQ(box.caption.toStdString(), "Merge Files");
  const auto lines = shownLines(box.text, box.richText);
  ASSERT_EQ(lines, shownLines(window->ControlNamed("cResults")));
  int marked = 0;
  for (const auto& [line, italic] : lines) {
    if (line.starts_with("?\xf3"
                         "d?.zip Extracted    File Merged")) {
      EXPECT_TRUE(italic) << line;
      ++marked;
    } else {
      EXPECT_FALSE(italic) << line;
    }
  }
  EXPECT_EQ(marked, 1) << results;
  EXPECT_NE(results.find("?\xf3"
                         "d?.zip NOT Proper Zip File"),
            std::string::npos)
      << results;
  EXPECT_EQ(box.tip.toStdString(), gui::unshownNameTip("\u0141\u00f3d\u017a.zip").toStdString());
}

}  // namespace
}  // namespace test
