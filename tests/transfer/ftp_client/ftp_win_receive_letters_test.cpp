// A Receive of a server file whose name another one holds in other letters of any alphabet:
// both would land in one local file where letters are folded, so neither is received.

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

}  // namespace
