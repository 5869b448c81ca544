#pragma once
// FtpWin: the interactive FTP client. The user types a server, a user id, a password and an
// optional proxy and connects; the left list shows a local folder, the right list the
// current server folder. A double-click on a folder row enters it ("[..]" goes up), a click
// on a header sorts, and each list's context menu sends or receives the selected file,
// deletes it, or creates and removes folders. The settings live in "ZQFTP.INI" in the
// folder that is current when the window opens, the one its left list starts in (the root of
// C: when the program runs in a folder under no drive).
//
// The left list follows the program's current folder: every refill changes it. Transfers
// process the window's events after each block; while one runs (or a connect or a listing),
// the window's other commands wait for it to end.
//
// The commands act on a row's real name (ListRow), never on the text it shows: a name the
// program cannot show still reaches its own file, and the file that arrives or goes up keeps
// it. A local name that a server speaking the code page cannot hold is not sent. Only plain
// file names are acted on, on both sides: a typed or listed name with path parts is refused
// before it reaches the disk or the server. The server folder is kept by its real name too:
// it is entered again on Connect and saved so by "Save Setup".
//
// "Send File" goes up under a temporary name, renamed to the file's own once whole: a
// stopped or failed Send leaves the server's earlier file as it was, and its working file
// removed or named in a box before a Disconnect or a close that stopped it goes on.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "transfer/ftp_client/list_rows.h"
#include "transfer/ftp_client/zq_ftp_win.h"

namespace transfer {

class FtpWin : public ZQ_FTPWin {
 public:
  explicit FtpWin(gui::Window* owner);
  ~FtpWin() override;

  // "Save Setup" and its counterpart, run when the window opens.
  void SaveSetup();
  void ReadSetup();

  // A double-click in the list of that control id (117 local, 118 remote).
  void ListViewMouseButtonDoubleClick(int controlId);
  // A click on the header of a column of that list.
  void ListViewColumnClick(int controlId, int column);

  // Transfers of the selected file in blocks of 2,500 bytes; the low-level ones of a file
  // named as the program keeps names.
  void FTPGetFile();
  void FTPPutFile();
  bool GetLowLevel(const std::string& name, int64_t size);
  bool PutLowLevel(const std::string& name, int64_t size);

  // File and folder commands on the selected row or a typed name.
  void DeleteFile();
  void FTPDeleteFile();
  void FTPRemoveDir();
  void RemoveDir();
  void FTPCreateDir();
  void CreateDir();
  // Asks for a new folder's name that the listing does not hold; "" when cancelled.
  std::string GetDirName(const std::vector<ListingEntry>& listing);

  // Shows the session's last error, when it has one with a text; returns its code.
  int RaiseFTPError();

  // The selected row's name as shown: with dir a folder row's ("[docs]", "[..]"), else a file
  // row's, whose listed size goes to *size; "" when the selected row is not of that kind. The
  // commands act on the row's real name instead.
  std::string CurrentRemoteFile(bool dir = false, int64_t* size = nullptr);

  void FTPConnect() override;
  void FTPDisconnect();

  // Refill a list in folder dir (the current one when empty; on the left a drive path or a
  // name below the current folder, never above a drive's root); reset selects the first row,
  // otherwise the selected position is kept as far as the rows reach. A server folder that
  // could not be listed is said in the status line and a box; FillFileBox then returns false.
  void FillLocalBox(const std::string& dir = "", bool reset = false);
  bool FillFileBox(const net::RemoteName& dir = "", bool reset = false);

  // The folders the lists show, as the program shows them; their boxes show them shortened
  // to 40 characters.
  const std::string& LocalDir() const { return cLocalDir; }
  void LocalDir(const std::string& folder);
  const std::string& RemoteDir() const { return cRemoteDir; }
  QProgressBar& FTPBar() const { return *oDCFTPBar; }

  bool Connected() const { return lConnected; }
  const std::string& IniFile() const { return cIniFile; }
  const std::vector<ListingEntry>& RemoteList() const { return aRemoteList; }

 private:
  // Marks the window busy while a session call or a transfer runs.
  class Busy {
   public:
    explicit Busy(bool& flag) : flag_(flag), before_(flag) { flag_ = true; }
    ~Busy() { flag_ = before_; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

   private:
    bool& flag_;
    bool before_;
  };
  // The "No Connection established" box when not connected.
  bool checkConnected() const;
  // Refuses the setup's edits when they hold what the code page lacks (control.h) or what an
  // FTP command cannot carry (a line end or another control character).
  bool setupTyped(std::string_view then) const;
  void registerCommands();
  // The selected row when it is of the kind asked for: a folder row (its name holds "[") or a
  // file row.
  const ListRow* selectedRow(const MyListView& list, bool folder) const;
  std::string currentName(const MyListView& list, const std::vector<ListingEntry>& listing,
                          bool folder, int64_t* size) const;
  // The host path of a name in the local list's folder.
  std::filesystem::path localPath(const std::string& hostName) const {
    return localFolder_ / hostName;
  }
  void refillLocal(bool reset);
  // Shows a server folder (its bytes) in the remote box, shortened or whole, marked as rows
  // are when not shown as it is; the box stands for that folder while it shows that text.
  void showRemoteFolder(const std::string& bytes, bool shorten);
  // Shows a text in the remote box: a folder named by it, marked as `how` says.
  void showRemoteText(const std::string& text, NameShown how = NameShown::AsItIs,
                      const std::string& host = {});
  // The real name of the folder the remote box shows; none when its text was set otherwise
  // (then the text names the folder).
  std::optional<std::string> keptRemoteFolder() const;
  // Whether the session speaks UTF-8 (as far as known).
  bool utf8() const { return oFTP && oFTP->Utf8(); }
  // True when a name a command would act on is not a plain file name; `shown` is the name in
  // words (UTF-8). A local one is told in a box, a remote one becomes the session's error.
  bool refusedName(const std::string& real, const std::string& shown, bool remote);
  // Makes the window's refusal, in words (UTF-8), the session's error (12016), which
  // RaiseFTPError then shows in those words.
  void refuse(const std::string& text, const char* operation, const std::string& shown);
  // Runs a session command on a name (nothing for ""); refills the remote list after a
  // success, shows the session's error after a failure. A name that is not a plain file name
  // ("..", "../x") is refused as an invalid operation (12016) and never reaches the server.
  // `real` is the name in the server's bytes or, for a name typed, as the program keeps it;
  // `shown` the name in words (UTF-8).
  void onServer(const std::string& real, const std::string& shown, const net::RemoteName& name,
                bool (MyFtp::*command)(const net::RemoteName&));
  // A transfer of one file: shown as the program shows names, on the server, and on the host.
  bool receive(const std::string& name, const net::RemoteName& remoteName,
               const std::string& hostName, int64_t size);
  bool send(const std::string& hostName, const net::RemoteName& remoteName, int64_t size);
  // The transfers' progress bar: ranged for a size, one step per block, back to the start.
  void startBar(int64_t size);
  // Moves the bar with the bytes moved, shows `status` once they move, and lets the window
  // answer; false once stopped.
  net::FtpProgress barProgress(TransferRun& run, const std::string& status);
  void finishBar();  // the last step of a whole transfer
  void stepBar();
  void endBar();

  bool lConnected = false;
  std::string cIniFile;
  bool setupUnread_ = false;   // cIniFile was there and could not be read when the window opened
  std::string shownPassword_;  // the password ReadSetup showed
  std::string cLocalDir;
  std::filesystem::path localFolder_;  // cLocalDir as the host names it
  std::string cRemoteDir;
  std::string remoteBoxText_;                   // the remote box's text as last set here
  std::optional<std::string> remoteBoxFolder_;  // the real name that text stands for
  std::vector<ListingEntry> aRemoteList;
  std::vector<ListingEntry> aLocalList;
  bool busy_ = false;
  std::string refusal_;  // the last refusal's text in words
};

}  // namespace transfer
