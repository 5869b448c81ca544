// The about box and the mail dialog, opened by name from the table menu.

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "app/help_about.h"
#include "app/main_window.h"
#include "platform/gui/text_box.h"
#include "tests/support/temp_root.h"

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> tempFiles(const test::TempRoot& root) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(root.tempDir()))
    if (entry.is_regular_file()) files.push_back(entry.path());
  return files;
}

TEST(HelpAbout, AboutCommandOpensTheModalBoxAndOkClosesIt) {
  app::StandardSDIWindow window;
  bool seen = false;
  QTimer::singleShot(0, [&seen] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->windowTitle() == "About Zab Application") {
        seen = w->findChild<QLabel*>() != nullptr;
        QDir().mkpath(TAXSYNC_BINARY_DIR "/screenshots");
        w->grab().save(TAXSYNC_BINARY_DIR "/screenshots/about.png");
        QTest::mouseClick(w->findChild<QPushButton*>(), Qt::LeftButton);
      }
  });
  EXPECT_TRUE(window.Dispatch("HelpAbout"));  // returns once the box has closed
  EXPECT_TRUE(seen);
}

TEST(MailDlg, WithoutMailClientNoLeavesNoFileAndYesKeepsTheMail) {
  test::TempRoot root;
  for (int reply : {gui::BoxReplyNo, gui::BoxReplyYes}) {
    gui::BoxRecorder boxes(reply);
    app::MailDlg mail(nullptr);
    mail.RichEdit1().TextValue("Rolls are ready.");
    mail.PbSend();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].caption, "Error");
    EXPECT_EQ(boxes.boxes()[0].type, gui::BoxYesNo);
    EXPECT_TRUE(boxes.boxes()[0].text.starts_with(
        "MS Exchange not installed ! \nDo you want to save the mail to "));
    auto files = tempFiles(root);
    if (reply == gui::BoxReplyNo) {
      EXPECT_TRUE(files.empty());
    } else {
      ASSERT_EQ(files.size(), 2u);  // the empty .TMP and the mail
      fs::path rtf = files[0].extension() == ".RTF" ? files[0] : files[1];
      EXPECT_EQ(test::readFile(rtf), "Rolls are ready.");
      EXPECT_NE(boxes.boxes()[0].text.find(rtf.filename().string()), std::string::npos);
    }
  }
}

TEST(MailDlg, WithMailClientTheMailFileIsHandedOn) {
  test::TempRoot root;
  root.write(root.path() / "registry.ini",
             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
             "MSExchng]\nUninstallString=remove.exe\n");
  ASSERT_TRUE(app::MailDlg::QueryKey());
  gui::BoxRecorder boxes;
  app::MailDlg mail(nullptr);
  std::string handed;
  mail.sendMail = [&handed](const std::string& file) { handed = file; };
  mail.RichEdit1().TextValue("");
  mail.PbSend();
  EXPECT_TRUE(boxes.boxes().empty());
  ASSERT_FALSE(handed.empty());
  EXPECT_EQ(fs::path(handed).extension(), ".RTF");
  EXPECT_EQ(test::readFile(handed), "");  // an empty message is sent like any other
}

TEST(MailDlg, ResizeKeepsAMinimumAndLaysTheControlsOut) {
  app::MailDlg mail(nullptr);
  QWidget* w = mail.widget();
  w->show();
  w->resize(600, 400);
  QApplication::processEvents();
  EXPECT_EQ(mail.RichEdit1().widget()->geometry(), QRect(30, 30, 540, 320));
  EXPECT_EQ(mail.ControlByName("PbSend")->widget()->geometry(), QRect(30, 360, 70, 25));
  EXPECT_EQ(mail.ControlByName("PbCancel")->widget()->geometry(), QRect(500, 360, 70, 25));
  w->resize(150, 300);
  QApplication::processEvents();
  EXPECT_EQ(w->frameGeometry().size(), QSize(400, 250));
}

}  // namespace
