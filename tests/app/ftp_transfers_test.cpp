#include "app/ftp_transfers.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <optional>

#include "app/settings.h"
#include "platform/gui/text_box.h"
#include "tests/app/fake_transfer_owner.h"
#include "tests/support/ftp_server.h"
#include "tests/support/gui/box_recorder.h"
#include "tests/support/gui/screenshot.h"
#include "tests/support/temp_root.h"
#include "transfer/transfer_policy.h"

namespace app {
namespace {

namespace fs = std::filesystem;

using FakeOwner = FakeTransferOwner;

std::vector<std::string> names(const rt::ArrayRef& rows) {
  std::vector<std::string> result;
  for (const auto& row : *rows) result.push_back(row.array()->at(0).string());
  return result;
}

// The texts of the boxes shown, in order.
std::vector<std::string> texts(const test::BoxRecorder& recorder) {
  std::vector<std::string> result;
  for (const auto& box : recorder.boxes()) result.push_back(box.text);
  return result;
}

// File list rows as the download dialog hands them on: name, date and the listed size of
// the file in `folder` (0 when it is not there).
rt::ArrayRef fileList(std::initializer_list<std::string> names, const fs::path& folder = {}) {
  auto list = rt::makeArray();
  for (const auto& name : names) {
    std::error_code ec;
    const auto size = fs::file_size(folder / name, ec);
    list->push_back(rt::makeArray({name, rt::Date(), ec ? 0 : static_cast<int64_t>(size)}));
  }
  return list;
}

class FtpTransfersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(exchange);
    fs::create_directories(data);
    transfer::SetRetryPause(std::chrono::milliseconds(1));
  }
  void serve(const std::string& name, const std::string& bytes) {
    root.write(exchange / name, bytes);
  }
  // Replaces the server by one that misbehaves as the options say.
  void useHostileServer(std::vector<std::string> options) {
    hostile.emplace(std::move(options));
    exchange = hostile->root() / "Vorna";
    fs::create_directories(exchange);
    settings.ServerIP = address(hostile->port());
  }

  test::FtpServer server;
  test::TempRoot root;
  fs::path exchange = server.root() / "Vorna";
  fs::path data = root.drive('c') / "Taxes";
  std::string address(int port) const { return server.host() + ":" + std::to_string(port); }

  app::Settings settings{.TaxDbfPath = "C:\\Taxes\\",
                         .TaxDriver = "DBFNTX",
                         .TownName = "Vorna Town",
                         .ServerIP = address(server.port()),
                         .PassWord = server.password(),
                         .UserName = server.user()};
  FakeOwner owner;
  FtpTransfers transfers{settings, owner};
  test::BoxRecorder boxes;
  std::optional<test::FtpServer> hostile;
};

TEST_F(FtpTransfersTest, ListsTheArchivesOfTheExchangeFolder) {
  serve("Vorna Town.zip", "12345");
  serve("Other.ZIP", "");
  serve("readme.txt", "x");
  const auto rows = transfers.ListFtpFiles();
  ASSERT_EQ(rows->size(), 2u);
  for (const auto& row : *rows) {
    const auto& r = *row.array();
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[1].integer(), r[0].string() == "Other.ZIP" ? 0 : 5);
    EXPECT_EQ(r[2].date(), rt::Date::today());
  }
  EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(FtpTransfersTest, TheServerSettingMayCarryThePort) {
  serve("Vorna Town.zip", "12345");
  settings.ServerIP = address(server.port());
  EXPECT_EQ(transfers.ListFtpFiles()->size(), 1u);
  settings.ServerIP = server.host() + ":notaport";
  EXPECT_TRUE(transfers.ListFtpFiles()->empty());
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_NE(boxes.boxes()[0].text.find("is not valid"), std::string::npos);
}

TEST_F(FtpTransfersTest, ListingWithoutConnectionIsEmptyAndSaysWhy) {
  settings.PassWord = "wrong";
  EXPECT_TRUE(transfers.ListFtpFiles()->empty());
  settings.ServerIP = address(test::closedPort());
  EXPECT_TRUE(transfers.ListFtpFiles()->empty());
  ASSERT_EQ(boxes.boxes().size(), 2u);
  EXPECT_EQ(boxes.boxes()[0].caption, "FTP Transfer");
  EXPECT_NE(boxes.boxes()[0].text.find("Could not connect"), std::string::npos);
  EXPECT_EQ(boxes.boxes()[0].text.find("wrong"), std::string::npos);
}

TEST_F(FtpTransfersTest, DownloadsIntoMergeAndOpensTheMergeWindow) {
  serve("A.zip", "new archive");
  serve("with blank.zip", "b");
  serve("empty.zip", "");
  root.write(data / "Merge" / "A.zip", "old archive");
  root.write(data / "Merge" / "WITH BLANK.ZIP", "old b");  // the same file, in other letters
  const auto list = fileList({"A.zip", "with blank.zip", "empty.zip"}, exchange);

  transfers.GetFtp(list);
  EXPECT_TRUE(fs::is_directory(data / "Merge" / "Tmp"));
  EXPECT_EQ(test::readFile(data / "Merge" / "A.zip"), "new archive");
  EXPECT_EQ(test::readFile(data / "Merge" / "WITH BLANK.ZIP"), "b");
  EXPECT_FALSE(fs::exists(data / "Merge" / "with blank.zip"));
  EXPECT_TRUE(fs::exists(data / "Merge" / "empty.zip"));
  ASSERT_EQ(owner.opened.size(), 1u);
  EXPECT_EQ(owner.opened[0], list);  // the same array, handed on
  EXPECT_EQ(list->size(), 3u);
  EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(FtpTransfersTest, HostileNamesFromTheListingAreRefused) {
  serve("..\\x.zip", "outside");
  serve("ctl\x01.zip", "control");
  serve("Good.zip", "good");
  auto list = rt::makeArray();
  const auto listing = transfers.ListFtpFiles();
  for (const auto& row : *listing) {
    const auto& r = *row.array();
    list->push_back(rt::makeArray({r[0], r[2], r[1]}));
  }
  ASSERT_EQ(list->size(), 3u);

  transfers.GetFtp(list);
  EXPECT_EQ(names(list), std::vector<std::string>{"Good.zip"});
  EXPECT_EQ(test::readFile(data / "Merge" / "Good.zip"), "good");
  EXPECT_FALSE(fs::exists(data / "x.zip"));
  EXPECT_EQ(std::distance(fs::directory_iterator(data / "Merge"), {}), 2);  // Good.zip, Tmp
  ASSERT_EQ(boxes.boxes().size(), 1u);
  const std::string& text = boxes.boxes()[0].text;
  EXPECT_NE(text.find("\"..\\x.zip\": not a plain file name"), std::string::npos) << text;
  EXPECT_NE(text.find("\"ctl?.zip\": not a plain file name"), std::string::npos) << text;
}

TEST_F(FtpTransfersTest, AFileThatDisappearsIsGivenUpAndTheRestGoOn) {
  serve("Gone.zip", "g");
  serve("Kept.zip", "k");
  const auto list = fileList({"Gone.zip", "Kept.zip", std::string(32, ' ')}, exchange);
  fs::remove(exchange / "Gone.zip");

  transfers.GetFtp(list);
  EXPECT_FALSE(fs::exists(data / "Merge" / "Gone.zip"));
  EXPECT_EQ(test::readFile(data / "Merge" / "Kept.zip"), "k");
  ASSERT_EQ(boxes.boxes().size(), 1u);  // told once, at the end
  const std::string& text = boxes.boxes()[0].text;
  EXPECT_NE(text.find("These archives were not downloaded:\n\"Gone.zip\": "), std::string::npos)
      << text;
  EXPECT_EQ(text.find("Kept.zip"), std::string::npos);
  EXPECT_NE(text.find("\n(a row without a file name)"), std::string::npos) << text;
  EXPECT_EQ(names(owner.opened.at(0)), std::vector<std::string>{"Kept.zip"});  // only what came
}

TEST_F(FtpTransfersTest, WithoutConnectionTheMergeWindowStillOpens) {
  settings.ServerIP = address(test::closedPort());
  const auto empty = rt::makeArray();
  transfers.GetFtp(empty);
  EXPECT_TRUE(fs::is_directory(data / "Merge" / "Tmp"));
  ASSERT_EQ(owner.opened.size(), 1u);
  EXPECT_TRUE(boxes.boxes().empty());  // nothing was asked for, nothing failed

  transfers.GetFtp(fileList({"A.zip"}));
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_NE(boxes.boxes()[0].text.find("Could not connect"), std::string::npos);
  ASSERT_EQ(owner.opened.size(), 2u);
  EXPECT_TRUE(owner.opened[1]->empty());  // nothing came down
}

TEST_F(FtpTransfersTest, FileMergeListsTheArchivesInMerge) {
  transfers.FileMerge();
  ASSERT_EQ(owner.opened.size(), 1u);
  EXPECT_TRUE(owner.opened[0]->empty());

  root.write(data / "Merge" / "b.zip", "bb");
  root.write(data / "Merge" / "a.ZIP", "a");
  root.write(data / "Merge" / "notes.txt", "n");
  transfers.FileMerge();
  const auto& list = owner.opened.at(1);
  ASSERT_EQ(names(list), (std::vector<std::string>{"a.ZIP", "b.zip"}));
  const auto& row = *list->at(1).array();
  EXPECT_EQ(row[1].date(), rt::Date::today());
  EXPECT_EQ(row[2].integer(), 2);
}

TEST_F(FtpTransfersTest, ListingLinesThatCannotBeReadAreSkippedAndCounted) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"long-line"},
       "1 line of the server's folder listing could not be read; its file is not "
       "shown."},
      {{"long-line", "line=-rw-r--r-- 1 o g five Jan 01 10:00 x.zip"},
       "2 lines of the server's folder listing could not be read; their files are not shown."}};
  for (const auto& [options, told] : cases) {
    useHostileServer(options);
    serve("Easton.zip", "east");
    test::BoxRecorder recorder;
    const auto rows = transfers.ListFtpFiles();
    EXPECT_EQ(names(rows), std::vector<std::string>{"Easton.zip"});
    ASSERT_EQ(recorder.boxes().size(), 1u);
    EXPECT_EQ(recorder.boxes()[0].text, told);
  }
}

// A server that sends more than it listed (endless with SIZE refused, twice over with SIZE
// telling the listed size), ends short of it (with SIZE refused), trickles, or closes the
// connection under the download (after a refused EPSV, too): the download fails and says why,
// the earlier copy of the archive stays, and nothing half-written is left.
TEST_F(FtpTransfersTest, OversizedAndStalledDownloadsEndAndKeepTheEarlierCopy) {
  const std::string dropped = "The connection closed after 617 of the 1,234 bytes it listed for ";
  const std::string tooLong =
      "The server sent more than the 1,234 bytes it listed for /Vorna/Easton.zip";
  const std::string tooLongSized =  // listed, and the SIZE answer at the transfer the same
      "The server sent more than the 1,234 bytes its SIZE answer gave for /Vorna/Easton.zip";
  struct Case {
    std::vector<std::string> hostileOptions;
    std::string why;
  } cases[] = {{{"endless=Easton.zip"}, tooLong},
               {{"long=Easton.zip"}, tooLongSized},
               {{"short=Easton.zip"}, "The server sent 617 of the 1,234 bytes it listed"},
               {{"trickle"}, "The transfer stalled: less than 100 bytes a second for 2 seconds"},
               {{"drop=Easton.zip"}, dropped},
               {{"drop=Easton.zip", "no-epsv"}, dropped}};
  transfers.setTimeouts(
      {.connect = std::chrono::seconds(5), .stall = std::chrono::seconds(2), .lowSpeed = 100});
  root.write(data / "Merge" / "Easton.zip", "earlier copy");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hostileOptions.back());
    useHostileServer(c.hostileOptions);
    serve("Easton.zip", std::string(1234, 'z'));
    const rt::ArrayRef listed = fileList({"Easton.zip"}, exchange);
    test::BoxRecorder told;
    transfers.GetFtp(listed);
    EXPECT_EQ(test::readFile(data / "Merge" / "Easton.zip"), "earlier copy");
    EXPECT_FALSE(fs::exists(data / "Merge" / "Easton.zip.part"));
    ASSERT_EQ(told.boxes().size(), 1u);
    EXPECT_NE(told.boxes()[0].text.find(c.why), std::string::npos) << told.boxes()[0].text;
    EXPECT_EQ(told.boxes()[0].text.find("500"), std::string::npos) << told.boxes()[0].text;
  }
}

// The user's own "Easton.zip.part" in "Merge\" is neither removed nor written, whether the
// download arrives whole or fails.
TEST_F(FtpTransfersTest, DownloadsNeverTouchTheUsersOwnPartFile) {
  root.write(data / "Merge" / "Easton.zip.part", "the user's own file");
  serve("Easton.zip", "new archive");
  transfers.GetFtp(fileList({"Easton.zip"}, exchange));
  EXPECT_EQ(test::readFile(data / "Merge" / "Easton.zip"), "new archive");
  fs::remove(exchange / "Easton.zip");
  test::BoxRecorder told;
  transfers.GetFtp(fileList({"Easton.zip"}));
  EXPECT_EQ(told.boxes().size(), 1u);
  EXPECT_EQ(test::readFile(data / "Merge" / "Easton.zip"), "new archive");
  EXPECT_EQ(test::readFile(data / "Merge" / "Easton.zip.part"), "the user's own file");
  EXPECT_EQ(std::distance(fs::directory_iterator(data / "Merge"), {}), 3);  // and Tmp
}

// A listing the server refuses with 421 and closes the connection: the box gives the server's
// reply, no stall of the client's.
TEST_F(FtpTransfersTest, ARefusedListingShowsTheServersReply) {
  useHostileServer({"reply=LIST:421 Service not available, closing control connection"});
  EXPECT_TRUE(transfers.ListFtpFiles()->empty());
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text,
            "The archives on the FTP server could not be listed: 421 Service not available, "
            "closing control connection");
}

// A server that takes the connection and never answers: the progress window shows while
// it is awaited, for the listing and for the downloads, and its Cancel ends the wait as a
// cancel: no word of the connection.
TEST_F(FtpTransfersTest, ConnectingShowsTheProgressWindowAndCancelEndsTheWait) {
  test::SilentServer silent;
  settings.ServerIP = address(silent.port());
  const std::tuple<const char*, std::function<void()>, std::vector<std::string>> roads[] = {
      {"listing", [&] { EXPECT_TRUE(transfers.ListFtpFiles()->empty()); }, {}},
      {"download",
       [&] { transfers.GetFtp(fileList({"Easton.zip"})); },
       {"These archives were not downloaded:\n\"Easton.zip\": cancelled"}}};
  for (const auto& [name, road, toldTexts] : roads) {
    SCOPED_TRACE(name);
    test::BoxRecorder told;
    QString shown;
    QTimer canceller;
    QObject::connect(&canceller, &QTimer::timeout, [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* progress = qobject_cast<QProgressDialog*>(w); progress && progress->isVisible()) {
          shown = progress->labelText();
          QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
        }
    });
    canceller.start(50);
    road();
    canceller.stop();
    EXPECT_EQ(shown.toStdString(), "Connecting to the FTP server " + settings.ServerIP + " ...");
    EXPECT_EQ(texts(told), toldTexts);
  }
}

TEST_F(FtpTransfersTest, TheDownloadCanBeCancelledInItsProgressWindow) {
  useHostileServer({"trickle"});
  serve("Easton.zip", std::string(1000, 'z'));
  serve("Weston.zip", "w");
  QTimer canceller;
  QObject::connect(&canceller, &QTimer::timeout, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* progress = qobject_cast<QProgressDialog*>(w); progress && progress->isVisible()) {
        test::saveScreenshot(progress, "download_progress");
        progress->cancel();
      }
  });
  canceller.start(50);
  transfers.GetFtp(fileList({"Easton.zip", "Weston.zip"}, exchange));
  EXPECT_FALSE(fs::exists(data / "Merge" / "Easton.zip"));
  EXPECT_FALSE(fs::exists(data / "Merge" / "Easton.zip.part"));
  EXPECT_FALSE(fs::exists(data / "Merge" / "Weston.zip"));  // the rest is not started
  ASSERT_EQ(boxes.boxes().size(), 1u);
  const std::string& text = boxes.boxes()[0].text;
  EXPECT_NE(text.find("\"Easton.zip\": cancelled"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Weston.zip\": cancelled"), std::string::npos) << text;
  EXPECT_EQ(owner.opened.size(), 1u);
}

// Opens of one file, by any process, counted as they happen.
class OpenCounter {
 public:
  explicit OpenCounter(const fs::path& file)
      : name_(file.filename().string()), fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    // With the closes between them, successive opens are not merged into one event.
    EXPECT_GE(inotify_add_watch(fd_, file.parent_path().c_str(), IN_OPEN | IN_CLOSE), 0);
  }
  ~OpenCounter() { close(fd_); }
  OpenCounter(const OpenCounter&) = delete;
  OpenCounter& operator=(const OpenCounter&) = delete;

  int count() {
    alignas(inotify_event) char buffer[4096];
    for (ssize_t size; (size = read(fd_, buffer, sizeof buffer)) > 0;)
      for (char* at = buffer; at < buffer + size;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        count_ += (event->mask & IN_OPEN) && event->len > 0 && name_ == event->name;
        at += sizeof(inotify_event) + event->len;
      }
    return count_;
  }

 private:
  std::string name_;
  int fd_;
  int count_ = 0;
};

// Attempts that fail at once (a server that cuts the archive short): the progress window
// shows in the pause after the first attempt and stays up through the others; Cancel in a
// pause ends the retries, is told as a cancel, and no further attempt reaches the server.
TEST_F(FtpTransfersTest, RetriesShowTheProgressWindowAndCancelEndsThem) {
  useHostileServer({"short=Easton.zip"});
  serve("Easton.zip", std::string(1234, 'z'));
  // Long enough for a loaded machine's event loop to see the window within the pause.
  transfer::SetRetryPause(std::chrono::seconds(5));
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "all attempts");
    OpenCounter attempts(exchange / "Easton.zip");
    int attemptsWhenShown = -1;
    int attemptsWhenCancelled = -1;
    bool hiddenAgain = false;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
      QProgressDialog* shown = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* progress = qobject_cast<QProgressDialog*>(w); progress && progress->isVisible())
          shown = progress;
      if (!shown) {
        hiddenAgain = hiddenAgain || attemptsWhenShown >= 0;
        return;
      }
      if (attemptsWhenShown < 0) attemptsWhenShown = attempts.count();
      if (cancel && attemptsWhenCancelled < 0) {
        attemptsWhenCancelled = attempts.count();
        QTest::mouseClick(shown->findChild<QPushButton*>(), Qt::LeftButton);
      }
    });
    watcher.start(20);
    test::BoxRecorder told;
    transfers.GetFtp(fileList({"Easton.zip"}, exchange));
    watcher.stop();
    EXPECT_GE(attemptsWhenShown, 0);
    EXPECT_LE(attemptsWhenShown, 1);
    EXPECT_FALSE(hiddenAgain);
    EXPECT_EQ(attempts.count(), cancel ? attemptsWhenCancelled : transfer::kTransferAttempts);
    EXPECT_FALSE(fs::exists(data / "Merge" / "Easton.zip"));
    ASSERT_EQ(told.boxes().size(), 1u);
    const std::string why =
        cancel ? "\"Easton.zip\": cancelled" : "\"Easton.zip\": The server sent";
    EXPECT_NE(told.boxes()[0].text.find(why), std::string::npos) << told.boxes()[0].text;
  }
}

// The listing shows its progress window with Cancel while it trickles in; a Cancel is told as
// none: the dialog starts empty.
TEST_F(FtpTransfersTest, TheListingCanBeCancelledInItsProgressWindow) {
  useHostileServer({"trickle"});
  serve("Easton.zip", "e");
  QTimer canceller;
  QObject::connect(&canceller, &QTimer::timeout, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* progress = qobject_cast<QProgressDialog*>(w); progress && progress->isVisible())
        progress->cancel();
  });
  canceller.start(50);
  EXPECT_TRUE(transfers.ListFtpFiles()->empty());
  EXPECT_EQ(texts(boxes), std::vector<std::string>{});
}

// When the downloads end, their progress window is gone before any message shows: nothing
// brings it back over the message box.
TEST_F(FtpTransfersTest, TheProgressWindowIsClosedBeforeTheMessage) {
  serve("Slow.zip", std::string(1 << 20, 's'));
  int progressWindowsAtTheBox = -1;
  test::BoxRecorder answer([&](const gui::BoxRequest&) {
    progressWindowsAtTheBox = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
      progressWindowsAtTheBox += qobject_cast<QProgressDialog*>(w) != nullptr;
    return gui::BoxReplyOk;
  });
  transfers.GetFtp(fileList({"Slow.zip", "Missing.zip"}, exchange));
  EXPECT_EQ(progressWindowsAtTheBox, 0);
}

// Names with accented letters (code page 1252 inside the program) reach the server and come
// back whole, from a server that speaks UTF-8 and from one that does not.
TEST_F(FtpTransfersTest, AccentedTownAndArchiveNamesSurviveTheRoundTrip) {
  const std::string town = "Sankt P\xf6lten-Z\xfcrich";
  const std::string hostName = "Sankt P\u00f6lten-Z\u00fcrich.zip";
  settings.TownName = town;
  for (const bool utf8 : {true, false}) {
    SCOPED_TRACE(utf8 ? "UTF-8 server" : "code page server");
    if (!utf8) useHostileServer({"no-utf8"});
    root.write(data / "DnLoad" / hostName, "archive");
    const auto sent = transfers.SendFtp();
    ASSERT_TRUE(sent.ok()) << sent.error().description;
    EXPECT_EQ(test::readFile(exchange / hostName), "archive");

    const auto listing = transfers.ListFtpFiles();
    ASSERT_EQ(names(listing), std::vector<std::string>{town + ".zip"});
    const auto& row = *listing->at(0).array();
    auto list = rt::makeArray({rt::makeArray({row[0], row[2], row[1]})});
    transfers.GetFtp(list);
    EXPECT_EQ(test::readFile(data / "Merge" / hostName), "archive");
    EXPECT_TRUE(boxes.boxes().empty());
  }
}

TEST_F(FtpTransfersTest, SendUploadsUnderATemporaryNameAndReplacesTheArchive) {
  root.write(data / "DnLoad" / "Vorna Town.zip", "fresh");
  serve("Vorna Town.zip", "old");
  serve("Vorna Town2.zip", "other town");
  const auto result = transfers.SendFtp();
  EXPECT_TRUE(result.ok()) << result.error().description;
  EXPECT_EQ(test::readFile(exchange / "Vorna Town.zip"), "fresh");
  EXPECT_EQ(test::readFile(exchange / "Vorna Town2.zip"), "other town");
  EXPECT_EQ(std::distance(fs::directory_iterator(exchange), {}), 2);
  EXPECT_TRUE(boxes.boxes().empty());
}

// A rename the server refuses for now keeps the old archive and is reported. A server that
// refuses it for good, at either step, or never renames onto an existing file gets the old
// archive deleted first, then the rename again or the archive under its own name: the upload
// goes through.
TEST_F(FtpTransfersTest, ARefusedRenameKeepsTheOldArchiveAndIsReported) {
  useHostileServer({"reply=RNFR:450 Busy"});
  serve("Vorna Town.zip", "current");
  root.write(data / "DnLoad" / "Vorna Town.zip", "fresh");
  const auto result = transfers.SendFtp();
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(result.error().description,
            "The uploaded Vorna Town.zip could not replace the one on the server: 450 Busy");
  EXPECT_EQ(test::readFile(exchange / "Vorna Town.zip"), "current");
  EXPECT_EQ(std::distance(fs::directory_iterator(exchange), {}), 1);

  for (const char* refusal :
       {"reply=RNFR:550 Not allowed", "reply=RNTO:553 Not allowed", "no-replace"}) {
    SCOPED_TRACE(refusal);
    useHostileServer({refusal});
    serve("Vorna Town.zip", "current");
    const auto sent = transfers.SendFtp();
    EXPECT_TRUE(sent.ok()) << sent.error().description;
    EXPECT_EQ(test::readFile(exchange / "Vorna Town.zip"), "fresh");
    EXPECT_EQ(std::distance(fs::directory_iterator(exchange), {}), 1);
  }
}

// Another's file at the working name ("Vorna Town.zip.tmp") stays as it was; the upload goes
// under a name no file has, which is gone afterwards, also when the server refuses to store.
TEST_F(FtpTransfersTest, SendTakesNoOtherFilesPlace) {
  root.write(data / "DnLoad" / "Vorna Town.zip", "fresh");
  serve("Vorna Town.zip", "old");
  serve("Vorna Town.zip.tmp", "someone else's");
  auto result = transfers.SendFtp();
  EXPECT_TRUE(result.ok()) << result.error().description;
  EXPECT_EQ(test::readFile(exchange / "Vorna Town.zip"), "fresh");
  EXPECT_EQ(test::readFile(exchange / "Vorna Town.zip.tmp"), "someone else's");
  EXPECT_EQ(std::distance(fs::directory_iterator(exchange), {}), 2);

  useHostileServer({"reply=STOR:452 Insufficient storage space."});
  serve("Vorna Town.zip.tmp", "someone else's");
  result = transfers.SendFtp();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().description,
            "The upload of Vorna Town.zip failed: 452 Insufficient storage space.");
  EXPECT_EQ(test::readFile(exchange / "Vorna Town.zip.tmp"), "someone else's");
}

// The working name is judged by what the server says of that very name as the archive goes up:
// a file whose listing line cannot be read (its month in German, SIZE refused, MDTM answered)
// keeps its place, and so does one in other letters, which a server that tells the two apart
// keeps as another file.
TEST_F(FtpTransfersTest, SendTakesNoNameTheServerMayHold) {
  const fs::path log = root.path() / "commands.log";
  const struct {
    std::vector<std::string> options;
    std::string held;
    std::string working;
  } cases[] = {{{"unreadable=Vorna Town.zip.tmp"}, "Vorna Town.zip.tmp", "Vorna Town.zip.1.tmp"},
               {{}, "VORNA TOWN.ZIP.TMP", "Vorna Town.zip.tmp"}};
  root.write(data / "DnLoad" / "Vorna Town.zip", "fresh");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.held);
    fs::remove(log);
    std::vector<std::string> options = c.options;
    options.push_back("log=" + log.string());
    useHostileServer(options);
    serve("Vorna Town.zip", "old");
    serve(c.held, "the server's own");
    const auto sent = transfers.SendFtp();
    ASSERT_TRUE(sent.ok()) << sent.error().description;
    EXPECT_EQ(test::readFile(exchange / "Vorna Town.zip"), "fresh");
    EXPECT_EQ(test::readFile(exchange / c.held), "the server's own");
    EXPECT_EQ(std::distance(fs::directory_iterator(exchange), {}), 2);
    const std::string heard = test::readFile(log);
    EXPECT_NE(heard.find("STOR /Vorna/" + c.working + "\r\n"), std::string::npos) << heard;
    EXPECT_EQ(heard.find("STOR /Vorna/" + c.held + "\r\n"), std::string::npos) << heard;
  }
}

// A STOR the server refuses made no file: nothing is deleted after it, and the archive on the
// server stays.
TEST_F(FtpTransfersTest, ARefusedUploadDeletesNothing) {
  const fs::path log = root.path() / "commands.log";
  root.write(data / "DnLoad" / "Vorna Town.zip", "fresh");
  for (const std::string refusal : {"550 Permission denied.", "452 Insufficient storage space."}) {
    SCOPED_TRACE(refusal);
    fs::remove(log);
    useHostileServer({"reply=STOR:" + refusal, "log=" + log.string()});
    serve("Vorna Town.zip", "current");
    const auto sent = transfers.SendFtp();
    ASSERT_FALSE(sent.ok());
    EXPECT_EQ(sent.error().description, "The upload of Vorna Town.zip failed: " + refusal);
    const std::string heard = test::readFile(log);
    EXPECT_NE(heard.find("STOR /Vorna/Vorna Town.zip.tmp\r\n"), std::string::npos) << heard;
    EXPECT_EQ(heard.find("DELE"), std::string::npos) << heard;
    EXPECT_EQ(test::readFile(exchange / "Vorna Town.zip"), "current");
  }
}

TEST_F(FtpTransfersTest, SendReportsEveryFailureAsFailure) {
  // no local archive
  auto result = transfers.SendFtp();
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(result.error().description,
            "The archive C:\\Taxes\\DnLoad\\Vorna Town.zip is missing.");

  // the archive cannot replace what the server holds under its name, nor move it aside
  root.write(data / "DnLoad" / "Vorna Town.zip", "fresh");
  root.write(exchange / "Vorna Town.zip" / "blocker", "x");
  result = transfers.SendFtp();
  EXPECT_FALSE(result.ok());
  EXPECT_NE(result.error().description.find("could not replace"), std::string::npos)
      << result.error().description;
  EXPECT_FALSE(fs::exists(exchange / "Vorna Town.zip.tmp"));
  EXPECT_TRUE(fs::exists(exchange / "Vorna Town.zip" / "blocker"));

  settings.PassWord = "wrong";
  result = transfers.SendFtp();
  EXPECT_FALSE(result.ok());
  EXPECT_NE(result.error().description.find("Could not connect"), std::string::npos);

  for (const char* town : {"", "  ", "..\\Vorna", "a/b", "C:Town", "West*", "CON"}) {
    settings.TownName = town;
    result = transfers.SendFtp();
    EXPECT_FALSE(result.ok()) << town;
    EXPECT_NE(result.error().description.find("Change it under File Setup"), std::string::npos);
  }
  EXPECT_TRUE(boxes.boxes().empty());
}

// Tax.Ini read by its lines whatever they end in: a line after the account's values is no
// part of them. A value that would still break a command (typed, or of a control character)
// is refused by its field in the listing, the downloads and Send File (the back-up's upload
// too), before anything reaches the server.
TEST_F(FtpTransfersTest, NoSettingCarriesACommandOfItsOwnToTheServer) {
  const fs::path log = root.path() / "commands.log";
  useHostileServer({"log=" + log.string()});
  const std::string user = hostile->user(), pass = hostile->password();
  serve("Vorna Town.zip", "current");
  root.write(data / "DnLoad" / "Vorna Town.zip", "fresh");
  root.write(root.workDir() / "Tax.Ini",
             "[Owner]\r\nUserName=" + user + "\nDELE /Vorna/Vorna Town.zip\r\nPassWord=" + pass +
                 "\rDELE /Vorna/Vorna Town.zip\r\n[Defaults]\nIP=" + settings.ServerIP + "\n");
  const Settings read = ReadSettings();
  EXPECT_EQ(read.UserName, user);
  EXPECT_EQ(read.PassWord, pass);
  settings.UserName = read.UserName;
  settings.PassWord = read.PassWord;
  ASSERT_TRUE(transfers.SendFtp().ok());
  const std::string heard = test::readFile(log);
  EXPECT_NE(heard.find("\r\nPASS " + pass + "\r\n"), std::string::npos) << heard;
  EXPECT_EQ(heard.find("DELE"), std::string::npos) << heard;
  EXPECT_EQ(test::readFile(exchange / "Vorna Town.zip"), "fresh");

  fs::remove(log);
  // Said as refused before anything was sent, not as a failed connection, with where to go.
  const std::string kUnsent =
      "cannot carry. Nothing was sent to the server: change it under File Setup.";
  const Settings sound = settings;
  const std::pair<std::string Settings::*, const char*> fields[] = {
      {&Settings::ServerIP, "The server address holds a tab, a line end"},
      {&Settings::UserName, "The user name holds a tab, a line end"},
      {&Settings::PassWord, "The password holds a tab, a line end"},
  };
  for (const auto& [field, name] : fields) {
    for (const char* tail : {"\t\nDELE /Vorna/Vorna Town.zip", "\x01"}) {
      SCOPED_TRACE(name + ::testing::PrintToString(tail));
      settings = sound;
      settings.*field = settings.*field + tail;
      const std::string refused = name;
      const auto sent = transfers.SendFtp();
      ASSERT_FALSE(sent.ok());
      EXPECT_NE(sent.error().description.find(refused), std::string::npos)
          << sent.error().description;
      EXPECT_TRUE(sent.error().description.ends_with(kUnsent)) << sent.error().description;
      test::BoxRecorder told;
      EXPECT_TRUE(transfers.ListFtpFiles()->empty());
      transfers.GetFtp(fileList({"Vorna Town.zip"}, exchange));
      ASSERT_EQ(told.boxes().size(), 2u);
      for (const gui::BoxRequest& box : told.boxes()) {
        EXPECT_NE(box.text.find(refused), std::string::npos) << box.text;
        EXPECT_NE(box.text.find(kUnsent), std::string::npos) << box.text;
        EXPECT_EQ(box.text.find(pass), std::string::npos) << box.text;
        EXPECT_EQ(box.text.find_first_of("\t\r\x01"), std::string::npos) << box.text;
      }
    }
  }
  EXPECT_FALSE(fs::exists(log)) << test::readFile(log);
  EXPECT_EQ(test::readFile(exchange / "Vorna Town.zip"), "fresh");
  EXPECT_FALSE(fs::exists(data / "Merge" / "Vorna Town.zip"));
}

}  // namespace
}  // namespace app
