/*
 * Lays out the FTP client dialog, puts a progress bar, two list views and a check box into its
 * custom controls, and runs a built-in upload of the owner's town archive. The constructor binds
 * every control by its template ID, wires the context menus and tab order, and installs CloseGuard
 * so that Escape and the close box go through CancelButton. FTPConnect checks the owner's settings
 * and the upload account, then uploads under a TransferRun, whose Proceed keeps the window
 * answering and reports a stop. While transferRunning_ is set, OKButton and CancelButton only
 * raise stopTransfer_ and record afterTransfer_, and FTPConnect acts on that record once the
 * upload has returned.
 */
#include "transfer/ftp_client/zq_ftp_win.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/gui/text_box.h"
#include "platform/net/command_text.h"
#include "platform/rt/files.h"
#include "platform/rt/paths.h"
#include "platform/rt/profile.h"
#include "tables/data_folder.h"
#include "transfer/ftp_client/zqftp_ini.h"
#include "transfer/stored_password.h"
#include "transfer/town_name.h"
#include "transfer/transfer_policy.h"

namespace transfer {
namespace {

using gui::ControlKind;

constexpr const char* kCaption = "ZQ FTP Client Sample 1.01";

// Built once and shared by every window. IDs 100 to 121 must match the ControlByID calls in the
// constructor, and the four Custom entries are the containers that host() fills with widgets.
const gui::DialogTemplate& dialogResource() {
  constexpr unsigned button = gui::Visible | gui::TabStop;
  constexpr unsigned edit =
      gui::Visible | gui::Border | gui::SunkenEdge | gui::AutoHScroll | gui::TabStop;
  constexpr unsigned text = gui::Visible;
  static const gui::DialogTemplate resource{
      "ZQ_FTPWin",
      kCaption,
      {22, 43, 423, 278},
      {"MS Shell Dlg", 8, false},
      gui::Centered,
      {
          {100, ControlKind::PushButton, "OKButton", "OK", {355, 259, 53, 13}, button},
          {101, ControlKind::FixedText, "FixedText4", "Server:", {16, 16, 46, 12}, text},
          {102, ControlKind::FixedText, "FixedText5", "User ID:", {17, 46, 48, 13}, text},
          {103, ControlKind::FixedText, "FixedText6", "Password:", {168, 48, 38, 12}, text},
          {104, ControlKind::SingleLineEdit, "FTPServer", "", {71, 16, 212, 12}, edit},
          {105, ControlKind::SingleLineEdit, "FTPUser", "", {71, 46, 73, 13}, edit},
          {106,
           ControlKind::SingleLineEdit,
           "FTPPassword",
           "",
           {209, 46, 73, 13},
           edit | gui::Password},
          {107,
           ControlKind::SingleLineEdit,
           "RemoteDir",
           "",
           {217, 123, 191, 13},
           edit | gui::Disabled},
          {108, ControlKind::PushButton, "FTPConnect", "Connect", {290, 16, 53, 12}, button},
          {109, ControlKind::PushButton, "FTPDisconnect", "Disconnect", {355, 16, 53, 12}, button},
          {110, ControlKind::PushButton, "SaveSetup", "Save Setup", {355, 46, 53, 13}, button},
          {111,
           ControlKind::SingleLineEdit,
           "LocalDir",
           "",
           {10, 123, 191, 13},
           edit | gui::Disabled},
          {112, ControlKind::FixedText, "FixedText8", "Local Files:", {10, 110, 55, 12}, text},
          {113, ControlKind::FixedText, "FixedText9", "Remote Files:", {217, 109, 72, 10}, text},
          {114, ControlKind::FixedText, "FixedText10", "Last Status:", {16, 65, 51, 12}, text},
          {115, ControlKind::Custom, "FTPBar", "", {8, 91, 400, 8}, gui::Visible},
          {116, ControlKind::FixedText, "FTPStatus", "Disconected", {71, 65, 273, 12}, text},
          {117, ControlKind::Custom, "LocalBox", "", {11, 139, 191, 109}, gui::Visible},
          {118, ControlKind::Custom, "FileBox", "", {217, 139, 191, 109}, gui::Visible},
          {119, ControlKind::SingleLineEdit, "FTPProxy", "", {71, 32, 212, 12}, edit},
          {120, ControlKind::FixedText, "FixedText7", "Proxy:", {18, 32, 46, 12}, text},
          {121, ControlKind::Custom, "UseHTTP", "Use HTTP", {289, 48, 51, 11}, button},
      }};
  return resource;
}

// Puts a widget into a container control, filling it and taking its focus.
template <class W>
W* host(gui::Control* control, W* widget) {
  QWidget* box = control->widget();
  widget->setParent(box);
  widget->setGeometry(box->rect());
  // A widget that takes no focus keeps Qt::NoFocus; any other takes the container's policy, and
  // setFocusProxy makes the container pass its focus on to the widget.
  widget->setFocusPolicy(widget->focusPolicy() == Qt::NoFocus ? Qt::NoFocus : box->focusPolicy());
  box->setFocusProxy(widget);
  widget->show();
  return widget;
}

// How often at most a transfer lets the window process its events.
constexpr std::chrono::milliseconds kEventInterval(20);

// What the built-in upload lacks of its owner's settings and its account, for the user.
std::vector<std::string> missingSettings(const SettingsOwner* owner, const UploadAccount& account) {
  // Without an owner no other setting can be read, so this single item is returned alone.
  if (!owner) return {"the main window's settings (this window was opened without them)"};
  std::vector<std::string> missing;
  if (owner->ServerIP().empty()) missing.push_back("the FTP server address (File Setup)");
  if (owner->TaxDbfPath().empty()) missing.push_back("the data folder (Dulex.Ini)");
  if (account.userName.empty())
    missing.push_back("the upload account (" + std::string(kTaxIni) +
                      ", section Upload, key UserName)");
  return missing;
}

// The server folder the built-in upload sends to.
const std::string kUploadFolder = "/VornaCo/";

// Whether two absolute folders of the server (its bytes) may be one: letter case aside, as
// servers that fold names have it, and a final "/" aside.
bool sameFolder(std::string one, std::string other) {
  // Both paths get a trailing "/" first, so "/a" and "/a/" reach namesFoldAlike in the same form.
  for (std::string* path : {&one, &other})
    if (!path->ends_with('/')) *path += '/';
  return net::namesFoldAlike(one, other, false);
}

// Returns -1 when the size cannot be read, for example when the archive does not exist.
// uploadHooks then leaves the bar at 0, because it moves the bar only for a size above 0.
int64_t localSize(const std::string& local) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(rt::hostPath(local), ec);
  return ec ? -1 : static_cast<int64_t>(size);
}

// Limits what can be typed into an edit; texts set by the program may be longer.
void limitTyping(gui::Control* control, int limit) {
  // Only single-line edits are passed here. The pattern accepts at most `limit` characters, so
  // with 40 a 41st typed character is refused, while text the program sets is not checked.
  auto* edit = qobject_cast<QLineEdit*>(control->widget());
  edit->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QString(".{0,%1}").arg(limit)), edit));
}

}  // namespace

// Escape and the close box (any close the window did not ask for itself) reach CancelButton,
// which stops a running transfer first; the dialog's own answer to them would hide it while
// the transfer goes on.
class ZQ_FTPWin::CloseGuard : public QObject {
 public:
  // The guard is parented to the window's widget, so Qt deletes it together with the window.
  explicit CloseGuard(ZQ_FTPWin& win) : QObject(win.widget()), win_(win) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != win_.widget()) return false;
    // Only Escape without any modifier counts; with Shift or Ctrl held, the key goes on as usual.
    const bool escape = event->type() == QEvent::KeyPress &&
                        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
                        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier;
    // ending_ is set only inside EndWindow, so a close the window starts itself passes through and
    // is not turned into a cancel.
    const bool closeBox = event->type() == QEvent::Close && !win_.ending_;
    if (!escape && !closeBox) return false;
    // Ignoring the event and returning true stops both the dialog's own Escape handling and the
    // close. CancelButton then either ends the dialog or stops the transfer first.
    event->ignore();
    win_.CancelButton();
    return true;
  }

 private:
  ZQ_FTPWin& win_;
};

// Both values come from section Upload of the Tax.Ini file. The stored password is passed with the
// file's path to ReadStoredPassword, which gives the usable password.
UploadAccount readUploadAccount() {
  const std::string file = TaxIniPath();
  return {
      rt::GetPrivateProfileString("Upload", "UserName", "", file, 260),
      ReadStoredPassword(rt::GetPrivateProfileString("Upload", "PassWord", "", file, 260), file)};
}

// Members are set up in the header's declaration order. Each hosted widget is created with new and
// handed to its container through setParent in host(), so Qt deletes it with the container.
ZQ_FTPWin::ZQ_FTPWin(gui::Window* owner)
    : gui::DialogWindow(owner, dialogResource(), true),
      oCCOKButton(ControlByID(100)),
      oDCFixedText4(ControlByID(101)),
      oDCFixedText5(ControlByID(102)),
      oDCFixedText6(ControlByID(103)),
      oDCFTPServer(ControlByID(104)),
      oDCFTPUser(ControlByID(105)),
      oDCFTPPassword(ControlByID(106)),
      oDCRemoteDir(ControlByID(107)),
      oCCFTPConnect(ControlByID(108)),
      oCCFTPDisconnect(ControlByID(109)),
      oCCSaveSetup(ControlByID(110)),
      oDCLocalDir(ControlByID(111)),
      oDCFixedText8(ControlByID(112)),
      oDCFixedText9(ControlByID(113)),
      oDCFixedText10(ControlByID(114)),
      oDCFTPBar(host(ControlByID(115), new QProgressBar)),
      oDCFTPStatus(ControlByID(116)),
      oDCLocalBox(host(ControlByID(117), new MyListView)),
      oDCFileBox(host(ControlByID(118), new MyListView)),
      oDCFTPProxy(ControlByID(119)),
      oDCFixedText7(ControlByID(120)),
      oDCUseHTTP(host(ControlByID(121), new QCheckBox("Use HTTP"))),
      boldFont_("MS Sans Serif", 8, true) {
  // The two folder boxes, the two list captions and the status line are shown in bold.
  for (gui::Control* bold : {oDCRemoteDir, oDCLocalDir, oDCFixedText8, oDCFixedText9, oDCFTPStatus})
    bold->Font(boldFont_);
  limitTyping(oDCRemoteDir, kFolderTextLimit);
  limitTyping(oDCLocalDir, kFolderTextLimit);
  oDCFTPBar->setTextVisible(false);
  oDCFTPBar->reset();
  // With the custom menu policy, Qt emits customContextMenuRequested with a point that
  // showContextMenu maps from the list's viewport to the screen.
  oDCLocalBox->setContextMenuPolicy(Qt::CustomContextMenu);
  // The list itself is the connection's context, so the connection goes away when the list is
  // destroyed.
  QObject::connect(oDCLocalBox, &QWidget::customContextMenuRequested, oDCLocalBox,
                   [this](const QPoint& at) { showContextMenu(*oDCLocalBox, lbMenu_, at); });
  oDCFileBox->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(oDCFileBox, &QWidget::customContextMenuRequested, oDCFileBox,
                   [this](const QPoint& at) { showContextMenu(*oDCFileBox, fbMenu_, at); });
  // Tab order: the order of the controls (hosted widgets joined the chain last).
  QWidget* previous = nullptr;
  // Each control whose widget can take focus is chained after the one before it; widgets with
  // Qt::NoFocus are left out of the chain.
  for (const auto& control : Controls()) {
    QWidget* widget = control->widget();
    if (widget->focusPolicy() == Qt::NoFocus) continue;
    if (previous) QWidget::setTabOrder(previous, widget);
    previous = widget;
  }
  // Installed last, once every control and widget exists.
  widget()->installEventFilter(new CloseGuard(*this));
  Caption(kCaption);
  HyperLabel(db::HyperLabel("ZQ_FTPWin", kCaption));
  RegisterMethod("OKButton", [this] { OKButton(); });
  RegisterMethod("CancelButton", [this] { CancelButton(); });
  // The lambda calls the virtual FTPConnect, so an override in a subclass is the one the Connect
  // button reaches.
  RegisterMethod("FTPConnect", [this] { FTPConnect(); });
}

ZQ_FTPWin::~ZQ_FTPWin() = default;

void ZQ_FTPWin::OKButton() {
  // StopTransfer returns false when no transfer runs, and the dialog then ends with 0 at once.
  // Otherwise FTPConnect ends the dialog after the upload returns.
  if (!StopTransfer(AfterTransfer::EndDialog)) EndDialog(0);
}

bool ZQ_FTPWin::StopTransfer(AfterTransfer then) {
  if (!transferRunning_) return false;
  stopTransfer_ = true;
  // Nothing leaves an earlier request in place, so a later plain stop does not drop an EndDialog
  // that was already asked for.
  if (then != AfterTransfer::Nothing) afterTransfer_ = then;
  return true;
}

ZQ_FTPWin::AfterTransfer ZQ_FTPWin::TakeAfterTransfer() {
  // The record is reset to Nothing as it is read, so each request is acted on only once.
  return std::exchange(afterTransfer_, AfterTransfer::Nothing);
}

ZQ_FTPWin::TransferRun::TransferRun(ZQ_FTPWin& win) : win_(win) {
  // Starting a run clears both the stop flag and any pending request, so a stop asked for before
  // this transfer does not end it.
  win_.transferRunning_ = true;
  win_.stopTransfer_ = false;
  win_.afterTransfer_ = AfterTransfer::Nothing;
}

ZQ_FTPWin::TransferRun::~TransferRun() {
  // Only the running flag is cleared; afterTransfer_ stays for TakeAfterTransfer.
  win_.transferRunning_ = false;
}

bool ZQ_FTPWin::TransferRun::Proceed(bool now) {
  // lastEvents_ starts at the clock's epoch, so the first call processes events. After that, with
  // the 20 ms interval, calls made 5 ms apart process events on about every fourth call.
  if (now || std::chrono::steady_clock::now() - lastEvents_ >= kEventInterval) {
    // The events processed here can run OKButton, CancelButton or CloseGuard, which set
    // stopTransfer_; the return below reads the flag after them.
    processPendingEvents();
    lastEvents_ = std::chrono::steady_clock::now();
  }
  return !Stopped();
}

void ZQ_FTPWin::TransferRun::Wait(std::chrono::milliseconds pause) {
  const auto end = std::chrono::steady_clock::now() + pause;
  // Each 10 ms step processes events. Proceed(true) returns false once a stop is asked for, which
  // ends the wait early; a 100 ms pause takes about ten steps.
  while (std::chrono::steady_clock::now() < end && Proceed(true))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void ZQ_FTPWin::EndWindow() {
  // The flag brackets the base EndWindow, so the Close event it sends passes through CloseGuard.
  ending_ = true;
  gui::DialogWindow::EndWindow();
  ending_ = false;
}

void ZQ_FTPWin::CancelButton() {
  if (!StopTransfer(AfterTransfer::EndDialog)) EndDialog(1);
}

void ZQ_FTPWin::FTPStatus(const std::string& text) {
  oDCFTPStatus->TextValue(text);
}

void ZQ_FTPWin::showContextMenu(MyListView& list, const gui::Menu& menu, const QPoint& at) {
  // The popup deletes itself when it closes. popup() shows it without blocking, at the point
  // mapped from the list's viewport to the screen.
  QMenu* popup = buildPopup(menu, *this, &list);
  popup->setAttribute(Qt::WA_DeleteOnClose);
  popup->popup(list.viewport()->mapToGlobal(at));
}

void ZQ_FTPWin::FTPConnect() {
  // dynamic_cast gives null for an owner that is not a SettingsOwner, and missingSettings then
  // reports that no settings are there.
  const auto* owner = dynamic_cast<const SettingsOwner*>(Owner());
  const UploadAccount account = readUploadAccount();
  if (const auto missing = missingSettings(owner, account); !missing.empty()) {
    std::string text = "The town archive cannot be uploaded without";
    for (std::size_t i = 0; i < missing.size(); ++i)
      text += (i == 0 ? " " : i + 1 == missing.size() ? " and " : ", ") + missing[i];
    gui::TextBox(nullptr, "Error", text + ".").Show();
    return;
  }
  const std::string town = owner->TownName();
  // The town name is checked before anything is sent, because it becomes the archive's file name.
  if (const rt::Result<> checked = checkTownName(town); !checked.ok()) {
    gui::TextBox(nullptr, "Error", checked.error().description + " Change it under File Setup.")
        .Show();
    return;
  }
  const std::string server = owner->ServerIP();
  const std::string uploadKey = "in " + std::string(kTaxIni) + ", section Upload, key ";
  // Each value must fit an FTP command before the connect starts. The places are held by value,
  // because uploadKey + ... gives temporaries.
  const std::tuple<const std::string&, const char*, std::string> values[] = {
      {server, "The FTP server address", "under File Setup"},
      {account.userName, "The upload user name", uploadKey + "UserName"},
      {account.passWord, "The upload password", uploadKey + "PassWord"}};
  for (const auto& [value, field, where] : values)
    if (!net::fitsCommand(value)) {
      gui::TextBox(nullptr, "Error", net::unsentValueText(field, where)).Show();
      return;
    }
  const std::string archive = town + ".zip";
  // The archive is the town name plus ".zip", in the download folder of the owner's data folder.
  const std::string local = tables::DownloadFolder(owner->TaxDbfPath()) + archive;
  // The session is also kept in oFTP, so it outlives this call.
  auto session = oFTP = std::make_shared<MyFtp>(this, "ZQ_FTPWin");
  // The run lives to the end of FTPConnect, so transferRunning_ stays set while the result boxes
  // below are shown.
  TransferRun run(*this);
  const int64_t size = localSize(local);
  UploadHooks hooks = uploadHooks(run, size);
  // Whether the login folder is another folder than the upload's: asked while the working
  // file is there, by whether the login folder holds it too. Only the server's word that it
  // does not tells another folder; a check it gives no answer to is asked again.
  bool otherLoginFolder = false;
  // Nothing is decided while the login folder is unknown or is the upload folder itself. Otherwise
  // the working file's name is looked for in the login folder: for login "/home/u" and working
  // "/VornaCo/x.tmp", the check is "/home/u/x.tmp".
  hooks.whole = [&](const std::string& working) {
    const std::string login = session->CurDirPath();
    if (!session->LoginFolderKnown() ||
        sameFolder(login, net::toWire(kUploadFolder, session->Utf8())))
      return;
    const std::string name = working.substr(working.rfind('/') + 1);
    const auto inLogin = net::RemoteName::Wire((login.ends_with('/') ? login : login + "/") + name);
    net::Presence there;
    // Retried repeats the check while the server's answer is unknown. If no answer ever comes,
    // notThere() stays false and the login folder's archive is left alone.
    Retried([&] { return !(there = session->Holds(inLogin)).unknown(); }, hooks.stop, hooks.wait);
    otherLoginFolder = there.notThere();
  };
  const auto send = [&]() -> rt::Result<std::string> {
    // The progress callback ignores the byte counts and only lets the window answer; returning
    // false lets a stop cut the connect short.
    const auto going = [&](int64_t, int64_t) { return run.Proceed(); };
    if (!session->ConnectRemote(server, account.userName, account.passWord, going)) {
      // A connect that failed because the user stopped it gives StoppedUpload, for which no error
      // box is shown below.
      if (run.Stopped()) return StoppedUpload();
      rt::Error error = session->LastError();
      error.description = "The upload of " + archive +
                          " failed: could not connect to the FTP server " + server + ": " +
                          error.description;
      return error;
    }
    const rt::Result<std::string> uploaded = UploadReplacing(
        RemoteFilesOf(*session), rt::hostPath(local), kUploadFolder + archive, hooks);
    if (!uploaded.ok() || !otherLoginFolder) return uploaded;  // the login folder's archive stays
    // The login folder's archive goes once the new one is up. An archive that is not there is
    // no reason to stop.
    Retried([&] { return session->DeleteFile(archive) || session->Holds(archive).notThere(); },
            hooks.stop, hooks.wait);
    return uploaded;
  };
  const rt::Result<std::string> sent = send();
  // The session is closed whatever the result, including after a stop.
  session->CloseRemote();
  oDCFTPBar->reset();
  // A stopped upload shows no box, and a successful one shows a box only when its message is not
  // empty.
  if (!sent.ok() && !UploadStopped(sent.error()))
    gui::TextBox(nullptr, "Error", sent.error().description).Show();
  else if (sent.ok() && !sent.value().empty())
    gui::TextBox(nullptr, "Upload", sent.value()).Show();
  // A request made during the upload, such as OK or Cancel, is carried out only here, after the
  // session is closed.
  if (TakeAfterTransfer() == AfterTransfer::EndDialog) EndDialog(0);
}

UploadHooks ZQ_FTPWin::uploadHooks(TransferRun& run, int64_t size) {
  // The bar runs from 0 to 100 in percent and starts at 0 for each upload.
  oDCFTPBar->setRange(0, 100);
  oDCFTPBar->setValue(0);
  // `shown` makes the status text appear once, on the first progress call. For a size of 2,000,000
  // and 500,000 bytes done, the bar shows 25; min keeps it at 100 if done passes size.
  return {[this, &run, size, shown = false](int64_t done, int64_t) mutable {
            if (!std::exchange(shown, true)) FTPStatus("Sending File ...");
            if (size > 0)
              oDCFTPBar->setValue(static_cast<int>(std::min<int64_t>(100, done * 100 / size)));
            return run.Proceed();
          },
          [&run] { return run.Stopped(); },
          [&run](std::chrono::milliseconds pause) { run.Wait(pause); }};
}

}  // namespace transfer
