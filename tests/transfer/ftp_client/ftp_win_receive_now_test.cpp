// Receive File takes the file as the server holds it when the transfer starts: one sent again
// since the list was read comes whole, the bar ranged to the size it takes; a refusal the
// server will give again is asked once.

#include <QProgressBar>
#include <sstream>

#include "tests/transfer/ftp_client/ftp_win_fixture.h"

namespace {

class FtpWinReceiveNowTest : public test::FtpWinFixture {
 protected:
  // A server that logs the lines it is sent.
  void logged(std::vector<std::string> options) {
    options.push_back("log=" + log.string());
    server = std::make_unique<test::FtpServer>(std::move(options));
  }
  int sent(const std::string& verb) const {
    std::istringstream lines(test::readFile(log));
    int count = 0;
    for (std::string line; std::getline(lines, line);) count += line.starts_with(verb);
    return count;
  }

  std::filesystem::path log = root.path() / "commands.log";
};

TEST_F(FtpWinReceiveNowTest, AFileSentAgainSinceTheListComesAsTheServerHoldsIt) {
  for (const std::size_t listed : {200'000u, 400'000u}) {
    SCOPED_TRACE(listed);
    logged({});
    root.write(remote("Middleton.zip"), std::string(listed, 'o'));
    auto win = open();
    connect(*win, server->password());
    select(*win->oDCFileBox, "Middleton.zip");
    root.write(remote("Middleton.zip"), std::string(300'000, 'n'));  // sent again
    int rangedTo = 0;
    QObject::connect(win->oDCFTPBar, &QProgressBar::valueChanged,
                     [&] { rangedTo = win->oDCFTPBar->maximum(); });
    menu(*win->oDCFileBox, "Receive File");
    EXPECT_EQ(win->oDCFTPStatus->TextValue(), "File received");
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(test::readFile(work() / "Middleton.zip"), std::string(300'000, 'n'));
    EXPECT_EQ(rangedTo, 300'000 / 2500 + 2);
    std::filesystem::remove(work() / "Middleton.zip");
  }
}

TEST_F(FtpWinReceiveNowTest, ARefusalTheServerWillGiveAgainIsAskedOnce) {
  logged({"when=RETR:550 Permission denied."});
  root.write(remote("Middleton.zip"), "archive");
  auto win = open();
  connect(*win, server->password());
  select(*win->oDCFileBox, "Middleton.zip");
  menu(*win->oDCFileBox, "Receive File");
  EXPECT_EQ(win->oDCFTPStatus->TextValue(), "Could not receive file Middleton.zip");
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_NE(boxes.boxes()[0].text.find("550 Permission denied."), std::string::npos)
      << boxes.boxes()[0].text;
  EXPECT_EQ(sent("RETR"), 1);
  EXPECT_EQ(sent("USER"), 1);
}

}  // namespace
