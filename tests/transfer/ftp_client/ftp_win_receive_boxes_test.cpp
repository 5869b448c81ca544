// The box of a Receive that failed: the action and the file named, the size quoted from where
// it came (the listing, or the SIZE answer at the transfer), the program's error code in the
// caption.

#include "tests/transfer/ftp_client/ftp_win_fixture.h"

namespace {

class FtpWinReceiveBoxesTest : public test::FtpWinFixture {};

TEST_F(FtpWinReceiveBoxesTest, TheBoxNamesTheActionTheSizesSourceAndTheCode) {
  struct Case {
    const char* option;  // hostile_ftp_server.py's
    std::string text;
  } cases[] = {
      // SIZE refused: the listing's size.
      {"drop=drop.zip",
       "Could not receive drop.zip: the connection closed after 50,000 of the 100,000 bytes it "
       "listed for drop.zip"},
      // The listing and SIZE give the size, then twice as many bytes come.
      {"long=drop.zip",
       "Could not receive drop.zip: the server sent more than the 100,000 bytes its SIZE answer "
       "gave for drop.zip"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    server = std::make_unique<test::FtpServer>(std::vector<std::string>{c.option});
    root.write(remote("drop.zip"), std::string(100000, 'd'));
    test::BoxRecorder told;
    auto win = open();
    connect(*win, server->password());
    select(*win->oDCFileBox, "drop.zip");
    menu(*win->oDCFileBox, "Receive File");
    ASSERT_EQ(told.boxes().size(), 1u);
    EXPECT_EQ(told.boxes()[0].caption, "FTP Error 12030");  // the connection ended
    EXPECT_EQ(told.boxes()[0].text, c.text);
    EXPECT_EQ(win->oDCFTPStatus->TextValue(), "Could not receive file drop.zip");
    EXPECT_FALSE(std::filesystem::exists(work() / "drop.zip"));
  }
}

}  // namespace
