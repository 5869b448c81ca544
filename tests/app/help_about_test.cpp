// The about box and the mail dialog, opened by name from the table menu.

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/help_about.h"
#include "app/main_window.h"
#include "platform/gui/text_box.h"
#include "platform/rt/paths.h"
#include "tests/support/gui/box_recorder.h"
#include "tests/support/gui/screenshot.h"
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
        test::saveScreenshot(w, "about");
        QTest::mouseClick(w->findChild<QPushButton*>(), Qt::LeftButton);
      }
  });
  EXPECT_TRUE(window.Dispatch("HelpAbout"));  // returns once the box has closed
  EXPECT_TRUE(seen);
}

// The about text stands at the top left on one line and whole, whatever room the desktop's
// font needs: the box is wide enough for it, and for OK.
TEST(HelpAbout, TheAboutTextStandsWholeOnOneLine) {
  app::StandardSDIWindow window;
  app::HelpAbout about(&window);
  bool checked = false;
  QTimer::singleShot(0, [&] {
    auto* text = qobject_cast<QLabel*>(about.ControlByID(100)->widget());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "Zab Tax Collection FTP and Data Merge Application");
    EXPECT_FALSE(text->wordWrap());
    EXPECT_EQ(text->alignment(), Qt::AlignLeft | Qt::AlignTop);
    EXPECT_GE(text->contentsRect().width(), text->fontMetrics().horizontalAdvance(text->text()));
    const QRect box = about.widget()->rect();
    EXPECT_TRUE(box.contains(text->geometry()));
    EXPECT_TRUE(box.contains(about.ControlByID(101)->widget()->geometry()));
    test::saveScreenshot(about.widget(), "about_text");
    checked = true;
    about.EndDialog();
  });
  about.Show();  // returns once the box has closed
  EXPECT_TRUE(checked);
}

// The desktop's mail tools, as small scripts on the PATH: xdg-mime names a mailto handler
// (or none), xdg-email copies the attached file to "handed.rtf" or fails as told, with 35
// lines of trace.
class FakeDesktop {
 public:
  FakeDesktop(test::TempRoot& root, const std::string& handler, int emailExit = 0)
      : handed(root.path() / "handed.rtf") {
    const fs::path bin = root.path() / "bin";
    script(bin / "xdg-mime", "echo '" + handler + "'");
    script(bin / "xdg-email",
           emailExit == 0 ? "cp \"$2\" '" + handed.string() + "'"
                          : "for i in $(seq 35); do echo \"xdg-email: line $i of its trace\" >&2; "
                            "done; exit " +
                                std::to_string(emailExit));
    root.setEnv("PATH", bin.string() + ":" + std::getenv("PATH"));
  }
  fs::path handed;

 private:
  static void script(const fs::path& file, const std::string& body) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(file, fs::perms::owner_all);
  }
};

// The RTF file as a reader of its own sees it: the text, and the HTML of its formatting.
struct ReadBack {
  std::string text, html;
};
ReadBack readRtf(const fs::path& rtf) {
  EXPECT_EQ(std::system("command -v unrtf >/dev/null"), 0) << "needs unrtf";
  QProcess unrtf;
  unrtf.start("unrtf", {"--html", QString::fromStdString(rtf.string())});
  unrtf.waitForFinished();
  const QString html = QString::fromUtf8(unrtf.readAllStandardOutput());
  const QString body = html.mid(html.indexOf("<body>"));
  return {QTextDocumentFragment::fromHtml(body).toPlainText().trimmed().toStdString(),
          body.toStdString()};
}

TEST(MailDlg, WithoutMailClientNoLeavesNoFileAndYesKeepsTheMail) {
  test::TempRoot root;
  FakeDesktop desktop(root, "");
  ASSERT_FALSE(app::MailDlg::QueryKey());
  for (int reply : {gui::BoxReplyNo, gui::BoxReplyYes}) {
    test::BoxRecorder boxes(reply);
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
      EXPECT_EQ(readRtf(rtf).text, "Rolls are ready.");
      // The program's name of the file outside the drives, which names it when typed back.
      const std::string& text = boxes.boxes()[0].text;
      const std::size_t at = text.find("save the mail to Z:\\");
      ASSERT_NE(at, std::string::npos) << text;
      const std::string shown = text.substr(at + 17, text.size() - at - 17 - 2);
      EXPECT_TRUE(text.ends_with(" ?")) << text;
      EXPECT_EQ(rt::hostPath(shown), rtf);
    }
  }
}

// The desktop's mail program takes a real RTF document: escapes, lines and formatting kept.
TEST(MailDlg, WithAMailtoHandlerTheMailIsHandedToTheDesktop) {
  test::TempRoot root;
  FakeDesktop desktop(root, "mailer.desktop");
  ASSERT_TRUE(app::MailDlg::QueryKey());
  test::BoxRecorder boxes;
  app::MailDlg mail(nullptr);
  static_cast<QTextEdit*>(mail.RichEdit1().widget())
      ->setHtml(QString::fromUtf8("<p>Rolls {ready} \\ <b>bold</b> <i>it</i> <u>under</u></p>"
                                  "<p>Z\u00FCrich \u20AC \u0141\u00F3d\u017A</p>"));
  mail.PbSend();
  EXPECT_TRUE(boxes.boxes().empty());
  ASSERT_TRUE(fs::exists(desktop.handed));
  const ReadBack back = readRtf(desktop.handed);
  EXPECT_EQ(back.text, "Rolls {ready} \\ bold it under\nZ\u00FCrich \u20AC \u0141\u00F3d\u017A");
  for (const char* formatted : {"<b>bold</b>", "<i>it</i>", "<u>under</u>"})
    EXPECT_NE(back.html.find(formatted), std::string::npos) << back.html;
}

TEST(MailDlg, AFailedHandOverIsShownAndTheMailCanBeKept) {
  test::TempRoot root;
  root.write(root.path() / "registry.ini",
             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
             "MSExchng]\nUninstallString=remove.exe\n");
  FakeDesktop desktop(root, "", 3);
  ASSERT_TRUE(app::MailDlg::QueryKey());  // the registry names a client
  for (auto reply : {QMessageBox::No, QMessageBox::Yes}) {
    // The real box, read, pictured and answered.
    std::string caption, question;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      caption = box->windowTitle().toStdString();
      question = box->text().toStdString();
      test::saveScreenshot(box, "mail_hand_over_failed");
      box->button(reply)->click();
    });
    app::MailDlg mail(nullptr);
    mail.RichEdit1().TextValue("");  // an empty message is sent like any other
    mail.PbSend();
    EXPECT_EQ(caption, "Error");
    const fs::path log = root.workDir() / "ZQERROR.LOG";
    const std::string summary = question.substr(0, question.find('\n'));
    // One line says what failed and where the details are; then the question.
    EXPECT_EQ(summary,
              "The mail could not be handed to the mail program: no mail program could be "
              "found; the details are in " +
                  rt::windowsPath(log) + ".");
    EXPECT_EQ(question.find("line 1 of"), std::string::npos) << question;
    EXPECT_TRUE(question.substr(summary.size())
                    .starts_with("\nDo you want to save the mail to " +
                                 rt::windowsPath(root.tempDir()) + "\\msg"))
        << question;
    const std::string logged = test::readFile(log);
    for (const char* line : {"line 1 of its trace", "line 35 of its trace"})
      EXPECT_NE(logged.find(line), std::string::npos) << logged;
    EXPECT_EQ(tempFiles(root).size(), reply == QMessageBox::No ? 0u : 2u);
  }
}

// A mail that cannot be written stays in the open dialog.
TEST(MailDlg, AMailThatCannotBeWrittenIsNotLost) {
  test::TempRoot root;
  FakeDesktop desktop(root, "");
  root.setEnv("TMPDIR", (root.path() / "no-such-folder").string());
  test::BoxRecorder boxes(gui::BoxReplyYes);
  app::MailDlg mail(nullptr);
  mail.RichEdit1().TextValue("Rolls are ready.");
  mail.widget()->show();
  mail.PbSend();  // no temporary file can be made: nothing raises
  ASSERT_EQ(boxes.boxes().size(), 2u);
  EXPECT_TRUE(boxes.boxes()[1].text.starts_with("Cannot write the mail to "))
      << boxes.boxes()[1].text;
  EXPECT_TRUE(mail.IsVisible());
  EXPECT_EQ(mail.RichEdit1().TextValue(), "Rolls are ready.");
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
