// A Receive of a server file whose name another one holds in other letters of any alphabet:
// both would land in one local file where letters are folded, so neither is received. A
// local file of the name in other letters is the one a Receive replaces.

#include "tests/transfer/ftp_client/ftp_win_fixture.h"

namespace {

class FtpWinReceiveLettersTest : public test::FtpWinFixture {};

TEST_F(FtpWinReceiveLettersTest, NamesInOtherLettersNeverShareALocalFile) {
  root.write(remote("Z\u00fcrich.zip"), "lower");
  root.write(remote("Z\u00dcRICH.ZIP"), "upper, longer");
  auto win = open();
  connect(*win, server->password());
  select(*win->oDCFileBox, "Z\xFCrich.zip");
  menu(*win->oDCFileBox, "Receive File");
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_NE(boxes.boxes()[0].text.find("Two files on the server show as Z\u00fcrich.zip"),
            std::string::npos)
      << boxes.boxes()[0].text;
  EXPECT_EQ(win->oDCFTPStatus->TextValue(), "Could not receive file Z\xFCrich.zip");
  EXPECT_FALSE(std::filesystem::exists(work() / "Z\u00fcrich.zip"));
}

// As the main window's download does (transfer::DownloadTarget): never a second file beside
// the one the folder holds.
TEST_F(FtpWinReceiveLettersTest, ALocalFileInOtherLettersIsReplaced) {
  root.write(remote("Middleton.zip"), "new archive");
  root.write(work() / "MIDDLETON.ZIP", "earlier copy");
  auto win = open();
  connect(*win, server->password());
  select(*win->oDCFileBox, "Middleton.zip");
  menu(*win->oDCFileBox, "Receive File");
  EXPECT_TRUE(boxes.boxes().empty());
  EXPECT_EQ(win->oDCFTPStatus->TextValue(), "File received");
  EXPECT_EQ(test::readFile(work() / "MIDDLETON.ZIP"), "new archive");
  EXPECT_FALSE(std::filesystem::exists(work() / "Middleton.zip"));
}

}  // namespace
