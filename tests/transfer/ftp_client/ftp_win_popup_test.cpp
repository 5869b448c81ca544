// The lists' context menus as the program shows them: a modal FtpWin over a main window, a
// right click on a row, the command picked with the mouse and run to its end.

#include <QTimer>

#include "tests/transfer/ftp_client/ftp_win_fixture.h"

namespace {

namespace fs = std::filesystem;
using transfer::FtpWin;

class FtpWinPopupTest : public test::FtpWinFixture {};

TEST_F(FtpWinPopupTest, EveryServerCommandOfThePopupsRunsInTheModalWindow) {
  const std::string bytes(12000, 'r');
  root.write(remote("get.bin"), bytes);
  root.write(remote("old.txt"), "old");
  fs::create_directory(remote("empty"));
  root.write(work() / "put.bin", std::string(7000, 'p'));
  gui::Window main(nullptr, new QWidget);
  main.Show();
  FtpWin win(&main);

  struct Step {
    bool remote;
    const char* row;  // selected first; none for "Create Directory"
    const char* caption;
    std::function<bool()> done;
  };
  const std::vector<Step> steps = {
      {true, "get.bin", "Receive File",
       [&] { return test::readFile(work() / "get.bin") == bytes; }},
      {false, "put.bin", "Send File", [&] { return fs::file_size(remote("put.bin")) == 7000; }},
      {true, "old.txt", "Delete File", [&] { return !fs::exists(remote("old.txt")); }},
      {true, nullptr, "Create Directory", [&] { return fs::is_directory(remote("made")); }},
      {true, "[empty]", "Remove Directory", [&] { return !fs::exists(remote("empty")); }},
  };
  int ran = 0;
  QTimer::singleShot(0, [&] {
    connect(win, server->password());
    for (const Step& step : steps) {
      transfer::MyListView& list = step.remote ? *win.oDCFileBox : *win.oDCLocalBox;
      if (step.row) select(list, step.row);
      if (!step.row)
        answerDialog([](QLineEdit& edit, QPushButton& ok, QPushButton&) {
          edit.setText("made");
          ok.click();
        });
      menu(list, step.caption);
      EXPECT_TRUE(step.done()) << step.caption;
      ran += 1;
    }
    click(win.oCCOKButton);
  });
  win.Show();
  EXPECT_EQ(ran, static_cast<int>(steps.size()));
  EXPECT_TRUE(boxes.boxes().empty());
  EXPECT_EQ(rows(*win.oDCFileBox),
            (std::vector<std::string>{"[..]", "[made]", "get.bin", "put.bin"}));
}

}  // namespace
