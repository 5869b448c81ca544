/*
 * Drives the FTP client window. The constructor wires the list signals and command names, fills
 * the local list and loads the setup file into the fields. Connecting, listing and disconnecting
 * run under busy_, which blocks double-clicks and reconnecting meanwhile, and a disconnect during
 * a transfer is left to StopTransfer. The remote folder box keeps two values: the text it shows
 * and, in remoteBoxFolder_, the server's bytes. keptRemoteFolder returns those bytes only while
 * the text is unchanged, so checks, saving and connecting use the real name unless the user has
 * edited the box.
 */
#include "transfer/ftp_client/ftp_win.h"

#include <QHeaderView>
#include <cerrno>

#include "platform/gui/text_box.h"
#include "platform/net/command_text.h"
#include "platform/net/ftp_curl.h"
#include "platform/rt/code_page.h"
#include "platform/rt/numbers.h"
#include "platform/rt/strings.h"
#include "transfer/ftp_client/local_folder.h"
#include "transfer/ftp_client/zqftp_ini.h"
#include "transfer/stored_password.h"
#include "transfer/unread_settings.h"

namespace transfer {

FtpWin::FtpWin(gui::Window* owner) : ZQ_FTPWin(owner) {
  // The window opens disconnected: only Connect is enabled.
  oCCFTPDisconnect->Enable(false);
  oCCFTPConnect->Enable(true);
  enterLocalFolder("");  // the settings lie where the left list starts
  cIniFile = ftpSetupPath();
  createFtpSetupFile(cIniFile);
  for (MyListView* list : {oDCLocalBox, oDCFileBox}) {
    // 117 stands for the local list and 118 for the remote one; the handlers tell the lists apart
    // only by testing for 118.
    const int id = list == oDCLocalBox ? 117 : 118;
    // Using the list as the context object means Qt drops these connections when the list is
    // destroyed.
    QObject::connect(list, &QAbstractItemView::doubleClicked, list,
                     [this, id] { ListViewMouseButtonDoubleClick(id); });
    QObject::connect(list->header(), &QHeaderView::sectionClicked, list,
                     [this, id](int column) { ListViewColumnClick(id, column); });
  }
  registerCommands();
  FillLocalBox();
  ReadSetup();
}

FtpWin::~FtpWin() = default;

void FtpWin::registerCommands() {
  RegisterMethod("FTPDisconnect", [this] { FTPDisconnect(); });
  RegisterMethod("SaveSetup", [this] { SaveSetup(); });
  RegisterMethod("FTPGetFile", [this] { FTPGetFile(); });
  RegisterMethod("FTPPutFile", [this] { FTPPutFile(); });
  RegisterMethod("DeleteFile", [this] { DeleteFile(); });
  RegisterMethod("FTPDeleteFile", [this] { FTPDeleteFile(); });
  RegisterMethod("FTPRemoveDir", [this] { FTPRemoveDir(); });
  RegisterMethod("RemoveDir", [this] { RemoveDir(); });
  RegisterMethod("FTPCreateDir", [this] { FTPCreateDir(); });
  RegisterMethod("CreateDir", [this] { CreateDir(); });
}

// The generic typed-text check runs first; then every field must fit a command line, or the first
// one that does not gets a box ending in then and takes the focus.
bool FtpWin::setupTyped(std::string_view then) const {
  const std::initializer_list<gui::TypedField> fields = {{*oDCFTPServer, "Server"},
                                                         {*oDCFTPProxy, "Proxy"},
                                                         {*oDCFTPUser, "User ID"},
                                                         {*oDCFTPPassword, "Password", true},
                                                         {*oDCRemoteDir, "Remote folder"}};
  if (!gui::checkTypedText(this, "Error", fields, then)) return false;
  for (const gui::TypedField& field : fields) {
    // A folder kept by its real name is checked as the session sends it.
    const std::optional<std::string> kept =
        &field.edit == oDCRemoteDir ? keptRemoteFolder() : std::nullopt;
    if (net::fitsCommand(kept ? *kept : field.edit.TextValue())) continue;
    gui::TextBox(this, "Error", net::unfitValueText(field.label) + " " + std::string(then),
                 gui::BoxOk | gui::BoxIconExclamation)
        .Show();
    field.edit.SetFocus();
    return false;
  }
  return true;
}

void FtpWin::SaveSetup() {
  if (!setupTyped("Nothing was saved.")) return;
  std::string folder = oDCRemoteDir->TextValue();
  if (const std::optional<std::string> kept = keptRemoteFolder()) {
    // The third argument is true only with a session open and when the shown text re-encodes to
    // exactly the kept bytes.
    const std::string text = readServerName(*kept, utf8()).shown;
    folder = folderSetting(text, *kept, oFTP && net::toWire(text, utf8()) == *kept);
  }
  // Asks before it saves over a file that could not be read at open; a refusal writes nothing.
  if (!WriteOverAgreed(this, Caption(), cIniFile, setupUnread_)) return;
  const std::string typed = oDCFTPPassword->TextValue();
  // Index 1 holds the password; the order is user, password, folder, server, proxy, HTTP flag, the
  // same as in ReadSetup and the write below.
  const std::string stored = ReadFtpSetupIni(cIniFile)[1];
  const bool keepPassword = KeepsStoredPassword(typed, shownPassword_, stored);
  // A key is needed only for a new, non-empty password; a kept password is written back in its
  // stored, already protected form.
  if (!keepPassword && !typed.empty() && !KeyReadyToProtect(this, Caption(), cIniFile, stored))
    return;
  if (!WriteFtpSetupIni(cIniFile,
                        {oDCFTPUser->TextValue(), keepPassword ? stored : protectPassword(typed),
                         folder, oDCFTPServer->TextValue(), oDCFTPProxy->TextValue(),
                         oDCUseHTTP->isChecked() ? "1" : "0"}))
    gui::TextBox(this, "Error", ftpSetupNotSaved(cIniFile, errno),
                 gui::BoxOk | gui::BoxIconExclamation)
        .Show();
  else
    setupUnread_ = false;
}

// A file that is there and cannot be read leaves every field empty, and a box says so.
void FtpWin::ReadSetup() {
  // setupUnread_ records a file that exists but could not be read; SaveSetup passes it on when
  // asking before it saves over that file.
  const rt::IniText read = readFtpSetupFile(cIniFile);
  setupUnread_ = TellIfNotRead(this, "Error", cIniFile, read,
                               "open the window again. The fields are left empty; Save Setup "
                               "asks before it saves over the file.");
  FtpSetup setup = ftpSetupOf(read.text);
  // shownPassword_ keeps the unprotected value, so SaveSetup can tell an untouched password from a
  // newly typed one.
  setup[1] = unprotectPassword(setup[1]);
  if (const std::string refused = leaveOutUnfitValues(setup, cIniFile); !refused.empty())
    gui::TextBox(this, "Error", refused, gui::BoxOk | gui::BoxIconExclamation).Show();
  oDCFTPUser->TextValue(setup[0]);
  oDCFTPPassword->TextValue(setup[1]);
  shownPassword_ = setup[1];
  // A folder stored as server bytes is shown by its decoded name and kept as bytes; anything else
  // is shown as plain text with nothing kept.
  if (const std::optional<std::string> bytes = settingFolderBytes(setup[2]))
    showRemoteFolder(*bytes, false);
  else
    showRemoteText(setup[2]);
  oDCFTPServer->TextValue(setup[3]);
  oDCFTPProxy->TextValue(setup[4]);
  // Any value that reads as a number above 0 ticks the HTTP box, and anything else leaves it
  // clear.
  oDCUseHTTP->setChecked(rt::Val(setup[5]).number() > 0);
}

// cLocalDir keeps the full path; the box shows it shortened to kFolderTextLimit.
void FtpWin::LocalDir(const std::string& folder) {
  cLocalDir = folder;
  oDCLocalDir->TextValue(ShortenPath(folder, kFolderTextLimit));
}

// showRemoteText clears remoteBoxFolder_, so the bytes must be stored after it; reversing the
// order loses the real name.
void FtpWin::showRemoteFolder(const std::string& bytes, bool shorten) {
  const ServerName folder = readServerName(bytes, utf8());
  showRemoteText(shorten ? ShortenPath(folder.shown, kFolderTextLimit) : folder.shown, folder.how,
                 folder.host);
  remoteBoxFolder_ = bytes;
}

// Italic and a tooltip mark a name not shown as it is; plain text gets NameShown::AsItIs by
// default and so stays upright.
void FtpWin::showRemoteText(const std::string& text, NameShown how, const std::string& host) {
  oDCRemoteDir->TextValue(text);
  remoteBoxText_ = text;
  remoteBoxFolder_.reset();
  QWidget& box = *oDCRemoteDir->widget();
  QFont font = box.font();
  font.setItalic(how != NameShown::AsItIs);
  box.setFont(font);
  box.setToolTip(MyListView::NameTip(how, host));
}

std::optional<std::string> FtpWin::keptRemoteFolder() const {
  if (oDCRemoteDir->TextValue() != remoteBoxText_) return std::nullopt;
  return remoteBoxFolder_;
}

void FtpWin::FTPConnect() {
  // Trailing blanks are trimmed from every field; a blank user or server returns with no status
  // message.
  if (lConnected || busy_ || !setupTyped("Not connected.")) return;
  auto session = oFTP = std::make_shared<MyFtp>(this, "ZQ FTP Client");
  const std::string user = rt::RTrim(oDCFTPUser->TextValue());
  const std::string password = rt::RTrim(oDCFTPPassword->TextValue());
  const std::string server = rt::RTrim(oDCFTPServer->TextValue());
  if (user.empty() || server.empty()) return;
  FTPStatus("Connecting to Server ...");
  {
    // The block runs under busy_, which makes double-clicks and a second connect return at once.
    Busy busy(busy_);
    session->Proxy(rt::RTrim(oDCFTPProxy->TextValue()));
    lConnected = session->ConnectRemote(server, user, password);
    if (lConnected) {
      oCCFTPDisconnect->Enable(true);
      oCCFTPConnect->Enable(false);
      // The start folder: the one the box shows by its real name, else its text.
      const std::optional<std::string> kept = keptRemoteFolder();
      const std::string text = oDCRemoteDir->TextValue();
      // The start folder goes as wire bytes when kept, else as the box text; an empty text keeps
      // the server's login folder.
      const bool listed = FillFileBox(kept ? net::RemoteName::Wire(*kept) : net::RemoteName(text));
      // When the box was empty, it now shows the folder the server reports.
      if (kept || text.empty())
        showRemoteFolder(kept ? *kept : session->CurDirPath(), false);
      else
        showRemoteText(text);
      // A folder named from the login folder, when the server did not say which that is.
      if (!session->LoginFolderKnown() && !(kept ? *kept : text).starts_with('/'))
        gui::TextBox(nullptr, "Error",
                     "Could not list the folder the server logged in to: the server did not "
                     "name it. The list shows the folder " +
                         RemoteDir() + " instead.")
            .Show();
      // Only a successful listing says "Connected"; a failed one has already set its own status
      // and box.
      if (listed) FTPStatus("Connected");
      return;
    }
    // After the error is shown, control leaves the block and FTPDisconnect resets the buttons and
    // empties the list.
    RaiseFTPError();
  }
  FTPDisconnect();
}

void FtpWin::FTPDisconnect() {
  if (busy_) {
    StopTransfer(AfterTransfer::Disconnect);  // disconnects once the transfer has stopped
    return;
  }
  if (lConnected && oFTP) {
    Busy busy(busy_);
    oFTP->CloseRemote();
  }
  lConnected = false;
  oCCFTPDisconnect->Enable(false);
  oCCFTPConnect->Enable(true);
  FTPStatus("Disconnected");
  // With lConnected now false, FillFileBox only empties the remote list.
  FillFileBox("");
}

void FtpWin::FillLocalBox(const std::string& dir, bool reset) {
  enterLocalFolder(dir);
  refillLocal(reset);
}

void FtpWin::refillLocal(bool reset) {
  // The selection is restored after the refill, clamped to the new count: 7 with 5 rows gives 5,
  // and reset gives 1.
  int n = oDCLocalBox->CurrentItemNo();
  LocalDir(currentFolder());
  std::error_code ec;
  // An error leaves localFolder_ as the path current_path returns on error; ec itself is never
  // read.
  localFolder_ = std::filesystem::current_path(ec);
  aLocalList = localListing();
  const std::vector<ListRow> rows = GetDir(aLocalList);
  oDCLocalBox->FillUsing(rows);
  const int count = static_cast<int>(rows.size());
  oDCLocalBox->CurrentItemNo(reset ? 1 : std::min(n, count));
}

bool FtpWin::FillFileBox(const net::RemoteName& dir, bool reset) {
  std::vector<ListRow> rows;
  int n = 0;
  bool listed = true;
  if (lConnected) {
    Busy busy(busy_);
    n = oDCFileBox->CurrentItemNo();
    // An empty name keeps the server's current folder and only lists it again.
    if (!dir.empty()) oFTP->SetCurDir(dir);
    cRemoteDir = readServerName(oFTP->CurDirPath(), oFTP->Utf8()).shown;
    showRemoteFolder(oFTP->CurDirPath(), true);
    // An empty folder name is reported, but the listing still goes ahead.
    if (RemoteDir().empty()) RaiseFTPError();
    aRemoteList = toListing(oFTP->Directory("*.*"), oFTP->Utf8());
    // A listing error is kept apart from an empty folder, so a failure is not shown as an empty
    // list.
    listed = oFTP->Error() == 0;
    rows = GetDir(aRemoteList);
    const int count = static_cast<int>(rows.size());
    n = reset ? 1 : std::min(n, count);
  }
  oDCFileBox->FillUsing(rows);
  oDCFileBox->CurrentItemNo(n);
  if (!listed) {  // not an empty folder: the status and a box say so
    FTPStatus("Could not list " + RemoteDir());
    RaiseFTPError();
  }
  return listed;
}

// size is filled only for a file, and only when a pointer is given.
std::string FtpWin::CurrentRemoteFile(bool dir, int64_t* size) {
  return currentName(*oDCFileBox, aRemoteList, dir, size);
}

std::string FtpWin::currentName(const MyListView& list, const std::vector<ListingEntry>& listing,
                                bool folder, int64_t* size) const {
  const ListRow* row = selectedRow(list, folder);
  if (!row) return "";
  if (!folder && size) *size = GetSize(listing, row->name);
  return row->name;
}

const ListRow* FtpWin::selectedRow(const MyListView& list, bool folder) const {
  const ListRow* row = list.SelectedRow();
  // A bracket in the name marks a folder row; a selection of the other kind gives null, so file
  // commands ignore folders and the reverse.
  if (!row || (row->name.find('[') != std::string::npos) != folder) return nullptr;
  return row;
}

void FtpWin::ListViewMouseButtonDoubleClick(int controlId) {
  if (busy_) return;
  const bool remote = controlId == 118;
  const ListRow* row = selectedRow(remote ? *oDCFileBox : *oDCLocalBox, true);
  // Names shorter than two characters are ignored.
  if (!row || row->name.size() < 2) return;
  const std::string folder = row->realName();  // the list is refilled below
  if (remote) {
    FillFileBox(net::RemoteName::Wire(folder), true);
  } else {
    enterLocalSubfolder(folder);
    refillLocal(true);
  }
}

void FtpWin::ListViewColumnClick(int controlId, int column) {
  MyListView* list = controlId == 118 ? oDCFileBox : oDCLocalBox;
  list->ColumnName(MyListView::ColumnLabel(column));
}

// Returns 0 with no session, else the session's error code, whether or not a box was shown.
int FtpWin::RaiseFTPError() {
  if (!oFTP) return 0;
  const rt::Error& error = oFTP->LastError();
  const int code = oFTP->Error();
  const std::string caption = "FTP Error " + std::to_string(code);
  // A stored refusal is matched against the ANSI form of its text; on a match the Unicode original
  // is shown instead.
  if (code == kInvalidOperation && !refusal_.empty() &&
      error.description == rt::utf8ToAnsi(refusal_))
    gui::TextBox::Unicode(nullptr, caption, refusal_).Show();  // names a file in words
  else if (code > 0 && !error.description.empty())
    gui::TextBox(nullptr, caption, FailureText(error)).Show();
  return code;
}

// Callers go ahead only on true; false has already told the user.
bool FtpWin::checkConnected() const {
  if (!lConnected) gui::TextBox(nullptr, "Error", "No Connection established").Show();
  return lConnected;
}

}  // namespace transfer
