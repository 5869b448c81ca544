/*
 * Defines the About box and the Mail dialog from static templates and registers both under their
 * names. The About box widens its text and frame when the font needs more room than the template
 * gives. The Mail dialog turns its rich text into RTF, writes it to a temporary file and hands
 * that file to the desktop mail program through xdg-email, waiting only a bounded time. Failures
 * go to the error log, and the user may keep the file. QueryKey decides whether a mail program is
 * available from a registry value or from the desktop's mailto handler.
 */
#include "app/help_about.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QTextEdit>

#include "platform/gui/rtf_writer.h"
#include "platform/gui/text.h"
#include "platform/gui/text_box.h"
#include "platform/rt/code_page.h"
#include "platform/rt/error_handler.h"
#include "platform/rt/files.h"
#include "platform/rt/paths.h"
#include "platform/rt/registry.h"
#include "platform/rt/strings.h"

namespace app {
namespace {

using gui::ControlKind;

const gui::DialogTemplate& aboutResource() {
  static const gui::DialogTemplate resource{
      "HelpAbout",
      "About Zab Application",
      {130, 99, 298, 97},
      {"MS Shell Dlg", 8, false},
      0,
      {
          {100,
           ControlKind::FixedText,
           "AboutText",
           "Zab Tax Collection FTP and Data Merge Application",
           {129, 5, 163, 57},
           gui::Visible | gui::NoPrefix | gui::StaticEdge},
          {101,
           ControlKind::PushButton,
           "PushButton1",
           "OK",
           {240, 76, 54, 15},
           gui::Visible | gui::TabStop | gui::DefaultButton},
      }};
  return resource;
}

const gui::DialogTemplate& mailResource() {
  static const gui::DialogTemplate resource{
      "MailDlg",
      "Mail",
      {7, 18, 291, 177},
      {"MS Shell Dlg", 8, false},
      gui::Sizable,
      {
          {100,
           ControlKind::RichEdit,
           "RichEdit1",
           "",
           {8, 6, 273, 144},
           gui::Visible | gui::Border | gui::HScroll | gui::VScroll | gui::MultiLine |
               gui::WantReturn | gui::SunkenEdge},
          {101,
           ControlKind::PushButton,
           "PbCancel",
           "Cancel",
           {228, 158, 53, 13},
           gui::Visible | gui::TabStop},
          {102,
           ControlKind::PushButton,
           "PbSend",
           "Send",
           {8, 159, 54, 13},
           gui::Visible | gui::TabStop},
      }};
  return resource;
}

// kStartMs bounds the wait for a process to start and for xdg-mime to answer; after kHandOverMs a
// still-running xdg-email is taken to have handed the mail over.
constexpr int kStartMs = 5000;
constexpr int kHandOverMs = 15000;

// The desktop's handler of mailto links, or empty.
std::string mailtoHandler() {
  QProcess query;
  query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                           QStringLiteral("x-scheme-handler/mailto")});
  // A timeout or a non-zero exit gives "", which QueryKey reads as no handler.
  if (!query.waitForFinished(kStartMs) || query.exitCode() != 0) return {};
  return query.readAllStandardOutput().trimmed().toStdString();
}

// What xdg-email's exit codes mean.
std::string handOverFailure(int exitCode) {
  switch (exitCode) {
    case 2:
      return "the mail file was not found";
    case 3:
      return "no mail program could be found";
    case 4:
      return "the mail program failed";
    case 5:
      return "the mail file could not be read";
    default:
      return "xdg-email ended with code " + std::to_string(exitCode);
  }
}

// The desktop's mail program, with the file attached: empty, or why it failed in one line;
// what it said goes to the error log. A mail program that is still open after a while has
// taken the mail; it keeps running.
std::string openMailClient(const std::string& hostFile) {
  // Parented to the application rather than the dialog, and freed through deleteLater whenever it
  // finishes, so a mail program left running after this function returns still gets cleaned up.
  auto* mailer = new QProcess(qApp);
  QObject::connect(mailer, &QProcess::finished, mailer, &QObject::deleteLater);
  mailer->setProcessChannelMode(QProcess::MergedChannels);
  mailer->start(QStringLiteral("xdg-email"),
                {QStringLiteral("--attach"), QString::fromStdString(hostFile)});
  std::string failure, said;
  // A process that never started never emits finished, so it is freed here.
  if (!mailer->waitForStarted(kStartMs)) {
    failure = "xdg-email cannot be started";
    said = gui::fromQString(mailer->errorString());
    mailer->deleteLater();
  } else if (mailer->waitForFinished(kHandOverMs) &&
             (mailer->exitStatus() != QProcess::NormalExit || mailer->exitCode() != 0)) {
    // Only a process that ended within kHandOverMs and failed counts: a crash is told as one, and
    // an exit code goes through handOverFailure, e.g. code 3 gives "no mail program could be
    // found".
    failure = mailer->exitStatus() != QProcess::NormalExit ? "xdg-email stopped unexpectedly"
                                                           : handOverFailure(mailer->exitCode());
    said = gui::fromQString(QString::fromLocal8Bit(mailer->readAll()).trimmed());
  }
  if (failure.empty()) return {};
  // The log gets the command line, with the path converted by utf8ToAnsi, followed by the
  // program's merged output.
  const std::string logged = "xdg-email --attach " + rt::utf8ToAnsi(hostFile) + "\n" + said;
  // The message names the log's path only when the entry was written.
  if (rt::AppendErrorLog("MAIL: " + failure, logged))
    failure += "; the details are in " + rt::shownPath(rt::ErrorLogPath());
  return failure;
}

// The about text stands whole on its one line at the top left of its frame: where the
// desktop's font needs more room than the template gives, the text and the box widen by as
// much, OK keeping its place at the right.
void showWholeAboutText(gui::DialogWindow& about) {
  // Control 100 is the AboutText label.
  auto* text = static_cast<QLabel*>(about.ControlByID(100)->widget());
  text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The extra width is how far the text's preferred width exceeds its current one: a hint of 300
  // against 245 adds 55 to the label, to OK's x and to the box.
  const int more = text->sizeHint().width() - text->width();
  if (more <= 0) return;
  text->resize(text->width() + more, text->height());
  QWidget* ok = about.ControlByID(101)->widget();
  ok->move(ok->x() + more, ok->y());
  // A fixed size, so the widened box cannot be resized smaller again.
  about.widget()->setFixedSize(about.widget()->width() + more, about.widget()->height());
}

}  // namespace

HelpAbout::HelpAbout(gui::Window* owner) : gui::DialogWindow(owner, aboutResource(), true) {
  showWholeAboutText(*this);
  RegisterMethod("PushButton1", [this] { PushButton1(); });
}

MailDlg::MailDlg(gui::Window* owner) : gui::DialogWindow(owner, mailResource(), true) {
  RegisterMethod("PbSend", [this] { PbSend(); });
  RegisterMethod("PbCancel", [this] { PbCancel(); });
  // Typing goes straight into the message.
  RichEdit1().SetFocus();
}

bool MailDlg::QueryKey() {
  auto value = rt::RegistryValue(
      "HKEY_LOCAL_MACHINE", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\MSExchng",
      "UninstallString");
  // The registry value counts only when it is non-empty and under 256 characters; otherwise the
  // answer comes from xdg-mime, which can take up to kStartMs.
  return (value && !value->empty() && value->size() < 256) || !mailtoHandler().empty();
}

void MailDlg::PbSend() {
  auto* edit = static_cast<QTextEdit*>(RichEdit1().widget());
  const std::string message = gui::toRtf(*edit->document());
  const std::string tempFile = rt::TempFileName(rt::TempDir(), "msg");
  // The mail file is the temporary name with its last three characters replaced by "RTF":
  // "msg12.tmp" becomes "msg12.RTF".
  const std::string mailFile = tempFile.substr(0, tempFile.size() - 3) + "RTF";
  const std::string shownMailFile = rt::RTrim(rt::shownPath(mailFile));
  const auto offerToKeep = [&](const std::string& why) {
    return gui::TextBox(this, "Error",
                        why + "\nDo you want to save the mail to " + shownMailFile + " ?",
                        gui::BoxYesNo)
               .Show() == gui::BoxReplyYes;
  };
  const auto written = [&] {
    if (rt::MemoWrit(mailFile, message)) return true;
    gui::TextBox(this, "Error", "Cannot write the mail to " + shownMailFile, gui::BoxOk).Show();
    return false;
  };
  // With a mail program, the mail is written and handed over. Without one, the user is asked
  // whether to keep it. If the user declines, only the temporary file is removed, because the RTF
  // file was never written.
  if (QueryKey()) {
    // A write failure returns before EndDialog, so the dialog stays open with its text.
    if (!written()) return;
    const std::string failure = openMailClient(rt::hostPath(mailFile).string());
    if (!failure.empty() &&
        !offerToKeep("The mail could not be handed to the mail program: " + failure + ".")) {
      // When the user declines to keep the mail, both files are erased.
      rt::FErase(mailFile);
      rt::FErase(tempFile);
    }
  } else if (offerToKeep("MS Exchange not installed ! ")) {
    // On Yes the mail is kept in the RTF file and the dialog closes.
    if (!written()) return;
  } else {
    rt::FErase(tempFile);
  }
  EndDialog();
}

void MailDlg::Resize() {
  QWidget* w = widget();
  // A width or height under 200 resets the outer size to 400×250; the frame is subtracted first so
  // that the whole window, frame included, comes out at that size.
  if (w->width() < 200 || w->height() < 200) {
    QSize frame = w->frameGeometry().size() - w->size();
    w->resize(QSize(400, 250) - frame);
  }
  const int width = w->width(), height = w->height();
  // Margins of 30 pixels; both buttons sit 40 pixels above the bottom, Send (102) on the left and
  // Cancel (101) on the right.
  RichEdit1().widget()->setGeometry(30, 30, width - 60, height - 80);
  ControlByID(102)->widget()->setGeometry(30, height - 40, 70, 25);
  ControlByID(101)->widget()->setGeometry(width - 100, height - 40, 70, 25);
}

void registerHelpDialogs() {
  // Each name maps to a factory that builds the dialog for the given owner.
  gui::registerDialogClass("HelpAbout",
                           [](gui::Window& owner) { return std::make_unique<HelpAbout>(&owner); });
  gui::registerDialogClass("MailDlg",
                           [](gui::Window& owner) { return std::make_unique<MailDlg>(&owner); });
}

}  // namespace app
