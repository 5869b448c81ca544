// The download road (the listing, then the downloads of GetFtp) against pyftpdlib and vsftpd,
// logins counted: an archive sent again between the listing and the download comes down as the
// server then holds it; a Cancel at any moment is told as a cancel; a refusal the server will
// give again is asked once; the working file a killed download left goes with the next one.

#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "app/ftp_transfers.h"
#include "app/settings.h"
#include "platform/net/ftp.h"
#include "tests/app/fake_transfer_owner.h"
#include "tests/support/child_process.h"
#include "tests/support/ftp_server.h"
#include "tests/support/gui/box_recorder.h"
#include "tests/support/temp_root.h"
#include "tests/support/vsftpd_server.h"
#include "transfer/transfer_policy.h"

namespace app {
namespace {

namespace fs = std::filesystem;

using FakeOwner = FakeTransferOwner;

// A server of the test: how to log in, its exchange folder on disk, the commands it heard, and
// the last command of its login (vsftpd's anonymous account takes no PASS).
struct Server {
  std::string host, user, password;
  int port = 0;
  fs::path exchange;
  std::function<std::vector<std::string>()> commands;
  std::shared_ptr<void> keepAlive;
  std::string loginCommand = "PASS";

  std::string address() const { return host + ":" + std::to_string(port); }
  int count(const std::string& verb) const {
    return static_cast<int>(std::ranges::count_if(
        commands(), [&](const std::string& line) { return line.starts_with(verb); }));
  }
};

Server scripted(std::vector<std::string> options, const fs::path& log) {
  options.push_back("log=" + log.string());
  auto server = std::make_shared<test::FtpServer>(std::move(options));
  fs::create_directories(server->root() / "Vorna");
  return {server->host(), server->user(),           server->password(),
          server->port(), server->root() / "Vorna", [log] { return test::loggedLines(log); },
          server};
}

Server vsftpd(std::vector<std::string> settings) {
  auto server = std::make_shared<test::VsftpdServer>(std::move(settings));
  return {server->host(),
          server->user(),
          server->password(),
          server->port(),
          server->writableFolder("Vorna"),
          [server] { return server->commands(); },
          server,
          "USER"};
}

std::vector<std::string> texts(const test::BoxRecorder& recorder) {
  std::vector<std::string> result;
  for (const auto& box : recorder.boxes()) result.push_back(box.text);
  return result;
}

// The progress window while it is up; none when it is not shown.
QProgressDialog* shownProgress() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* progress = qobject_cast<QProgressDialog*>(w); progress && progress->isVisible())
      return progress;
  return nullptr;
}

class DownloadRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(data);
    transfer::SetRetryPause(std::chrono::milliseconds(1));
  }
  void use(const Server& server) {
    settings.ServerIP = server.address();
    settings.UserName = server.user;
    settings.PassWord = server.password;
  }
  // The listing's rows as the download dialog hands them on: name, date, size.
  rt::ArrayRef chosen(const rt::ArrayRef& listing) {
    auto list = rt::makeArray();
    for (const auto& row : *listing) {
      const auto& r = *row.array();
      list->push_back(rt::makeArray({r[0], r[2], r[1]}));
    }
    return list;
  }
  fs::path merged(const std::string& name) const { return data / "Merge" / name; }

  test::TempRoot root;
  fs::path data = root.drive('c') / "Taxes";
  Settings settings{.TaxDbfPath = "C:\\Taxes\\",
                    .TaxDriver = "DBFNTX",
                    .TownName = "Vorna",
                    .ServerIP = "",
                    .PassWord = "",
                    .UserName = ""};
  FakeOwner owner;
  FtpTransfers transfers{settings, owner};
  test::BoxRecorder boxes;
};

// Listed at 2,000,000 bytes (or 4,000,000), sent again at 3,000,000 before the clerk picks it:
// the archive comes down whole at 3,000,000, with one login, and the progress window names the
// size the download takes.
TEST_F(DownloadRoadTest, AnArchiveSentAgainAfterTheListingComesAsTheServerHoldsIt) {
  const std::pair<const char*, std::function<Server()>> servers[] = {
      {"pyftpdlib", [&] { return scripted({}, root.path() / "commands.log"); }},
      {"vsftpd", [] { return vsftpd({}); }}};
  for (const auto& [name, start] : servers) {
    for (const std::size_t listed : {2'000'000u, 4'000'000u}) {
      SCOPED_TRACE(name + std::string(", listed ") + std::to_string(listed));
      fs::remove(root.path() / "commands.log");
      const Server server = start();
      use(server);
      root.write(server.exchange / "Middleton.zip", std::string(listed, 'o'));
      root.write(merged("Middleton.zip"), "earlier copy");
      const rt::ArrayRef list = chosen(transfers.ListFtpFiles());
      ASSERT_EQ(list->size(), 1u);
      root.write(server.exchange / "Middleton.zip", std::string(3'000'000, 'n'));
      const int loginsBefore = server.count("USER");

      std::vector<std::string> labels;
      QTimer watcher;
      QObject::connect(&watcher, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* progress = qobject_cast<QProgressDialog*>(w))
            labels.push_back(progress->labelText().toStdString());
      });
      watcher.start(0);
      transfers.GetFtp(list);
      watcher.stop();
      EXPECT_EQ(texts(boxes), std::vector<std::string>{});
      EXPECT_EQ(fs::file_size(merged("Middleton.zip")), 3'000'000u);
      ASSERT_EQ(owner.opened.back()->size(), 1u);  // the merge window shows the size that came
      EXPECT_EQ(owner.opened.back()->at(0).array()->at(2).integer(), 3'000'000);
      EXPECT_EQ(server.count("USER") - loginsBefore, 1);
      EXPECT_NE(std::ranges::find(labels, "Downloading Middleton.zip (3000000 bytes)"),
                labels.end());
    }
  }
}

// A Cancel while the server holds the login (it has the login's last command and has not
// answered; vsftpd delays a successful login): the listing ends with no word, the downloads with
// every archive "cancelled", and no word of a connection that failed.
TEST_F(DownloadRoadTest, ACancelDuringTheLoginIsACancel) {
  const std::pair<const char*, std::function<Server()>> servers[] = {
      {"pyftpdlib", [&] { return scripted({"hold-login"}, root.path() / "held.log"); }},
      {"vsftpd", [] { return vsftpd({"delay_successful_login=60"}); }}};
  for (const auto& [name, start] : servers) {
    const Server server = start();
    use(server);
    const std::tuple<const char*, std::function<void()>, std::vector<std::string>> roads[] = {
        {"listing", [&] { EXPECT_TRUE(transfers.ListFtpFiles()->empty()); }, {}},
        {"download",
         [&] {
           transfers.GetFtp(rt::makeArray(
               {rt::makeArray({std::string("Middleton.zip"), rt::Date(), int64_t{5}})}));
         },
         {"These archives were not downloaded:\n\"Middleton.zip\": cancelled"}}};
    for (const auto& [road, run, told] : roads) {
      SCOPED_TRACE(name + std::string(", ") + road);
      const int loginsBefore = server.count(server.loginCommand);
      test::BoxRecorder recorder;
      QTimer canceller;
      QObject::connect(&canceller, &QTimer::timeout, [&] {
        QProgressDialog* progress = shownProgress();
        if (progress && progress->labelText().startsWith("Connecting") &&
            server.count(server.loginCommand) > loginsBefore)
          QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
      });
      canceller.start(20);
      run();
      canceller.stop();
      EXPECT_EQ(server.count(server.loginCommand), loginsBefore + 1);
      EXPECT_EQ(texts(recorder), told);
    }
    EXPECT_TRUE(owner.opened.back()->empty());
  }
}

// RETR refused for good (550): asked once, on one login, and the box gives the server's words.
// A refusal that may pass (450) is asked again, on the same login, and the archive comes.
TEST_F(DownloadRoadTest, ARefusalTheServerWillGiveAgainIsAskedOnce) {
  const struct {
    const char* rule;
    int retrs;
    std::vector<std::string> told;
  } cases[] = {{"when=RETR:550 Permission denied.",
                1,
                {"These archives were not downloaded:\n\"Middleton.zip\": 550 Permission denied."}},
               {"when=RETR,times=1:450 Busy, try again.", 2, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    fs::remove(root.path() / "commands.log");
    const Server server = scripted({c.rule}, root.path() / "commands.log");
    use(server);
    root.write(server.exchange / "Middleton.zip", "archive");
    test::BoxRecorder recorder;
    transfers.GetFtp(
        rt::makeArray({rt::makeArray({std::string("Middleton.zip"), rt::Date(), int64_t{7}})}));
    EXPECT_EQ(texts(recorder), c.told);
    EXPECT_EQ(server.count("RETR"), c.retrs);
    EXPECT_EQ(server.count("USER"), 1);
  }
}

// A download killed (kill -9) while its working file was being written leaves
// "Merge\Middleton.zip.part"; the next download of the archive removes it and comes down
// under its own name. The user's own "Easton.zip.part" stays.
TEST_F(DownloadRoadTest, TheWorkingFileAKilledDownloadLeftGoesWithTheNext) {
  const Server slow = scripted({"slow=Middleton.zip"}, root.path() / "slow.log");
  root.write(slow.exchange / "Middleton.zip", std::string(100'000, 'm'));
  root.write(merged("Easton.zip.part"), "the user's own");
  {
    test::ChildProcess killed([&](test::ChildProcess::Link&) {
      net::CFtp ftp;
      if (!ftp.ConnectRemote(slow.host, slow.user, slow.password, slow.port)) return 1;
      ftp.GetFile("/Vorna/Middleton.zip", merged("Middleton.zip"));
      return 0;
    });
    const auto bound = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!fs::exists(merged("Middleton.zip.part")) || slow.count("RETR") == 0) {
      ASSERT_LT(std::chrono::steady_clock::now(), bound) << "no download under way";
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    killed.kill();
  }
  ASSERT_TRUE(fs::exists(merged("Middleton.zip.part")));

  const Server server = scripted({}, root.path() / "commands.log");
  use(server);
  root.write(server.exchange / "Middleton.zip", "the archive");
  transfers.GetFtp(
      rt::makeArray({rt::makeArray({std::string("Middleton.zip"), rt::Date(), int64_t{11}})}));
  EXPECT_EQ(texts(boxes), std::vector<std::string>{});
  EXPECT_EQ(test::readFile(merged("Middleton.zip")), "the archive");
  EXPECT_EQ(test::readFile(merged("Easton.zip.part")), "the user's own");
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(data / "Merge"))
    left.push_back(entry.path().filename().string());
  std::ranges::sort(left);
  EXPECT_EQ(left, (std::vector<std::string>{"Easton.zip.part", "Middleton.zip", "Tmp"}));
}

}  // namespace
}  // namespace app
