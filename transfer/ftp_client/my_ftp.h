#pragma once
// MyFtp: the FTP client window's session. It tells its owner's status line what it is doing
// (connecting, sending a request, closing) and lets the window process its pending events
// each time, so the window repaints while the session works.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/ftp.h"

namespace transfer {

// Where the session's status texts go.
class FtpStatusLine {
 public:
  virtual ~FtpStatusLine() = default;
  virtual void FTPStatus(const std::string& text) = 0;
};

// Processes the window events that are pending and returns.
void processPendingEvents();

// Status notification codes of a session.
enum InternetStatusCode : int {
  ResolvingName = 10,
  NameResolved = 11,
  ConnectingToServer = 20,
  ConnectedToServer = 21,
  SendingRequest = 30,
  RequestSent = 31,
  ReceivingResponse = 40,
  ResponseReceived = 41,
  CtlResponseReceived = 42,
  Prefetch = 43,
  ClosingConnection = 50,
  ConnectionClosed = 51,
  HandleCreated = 60,
  HandleClosing = 70,
  RequestComplete = 100,
  Redirect = 110,
};

// The status line's text for a code; "Unkown FTP Status" for a code it does not know.
std::string statusText(int code);

// The error of an operation the session cannot do: the second file of a transfer (the local
// file of a download, the remote file of an upload) did not open.
inline constexpr int kInvalidOperation = 12016;

// The program's error code of a request's failure, as a box's caption gives it ("FTP Error
// 12015"): for a libcurl code the program's code of its kind (a refused login 12015, a
// server's refusal 12003, a local file 12016, a closed connection 12030, ...); the program's
// own codes (12000 and above) as they are; 0 for none.
int ProgramErrorCode(int code);

// The text of an error code: libcurl's text where it has one, else "Internet Error " and the
// code; "" for 0.
std::string FtpErrorText(uint32_t code);

// How a failure is told in a box: a server's reply, a download's own sentence or words that
// are no sentence of their own ("the connection to the server closed"), with the action and
// the file it answered ("Could not delete a.txt: 550 No such file or directory.", "Could not
// receive drop.zip: the connection closed after ..."); a text that names its own action ("The
// upload of ...", "Cannot write ...") as it is.
std::string FailureText(const rt::Error& error);

class MyFtp : private net::CFtp {
 public:
  // The port serves servers named without one.
  MyFtp(FtpStatusLine* owner, std::string agent, int port = 21);

  FtpStatusLine* Owner() const { return owner_; }
  const std::string& Agent() const { return agent_; }
  // Shows the text of the code in the owner's status line and processes pending events.
  void InternetStatus(int code);

  void Proxy(std::string proxy);
  // server is a host name or address with an optional ":port".
  // progress is asked while the server is awaited; false stops the connect.
  bool ConnectRemote(const std::string& server, const std::string& user,
                     const std::string& password, const net::FtpProgress& progress = {});
  void CloseRemote();
  using CFtp::Account;
  using CFtp::CurDirPath;
  using CFtp::GetCurDir;
  using CFtp::IsConnected;
  using CFtp::LoginFolderKnown;
  using CFtp::Path;
  using CFtp::Utf8;
  void SetPassive(bool passive);
  void SetTimeouts(net::Timeouts timeouts);

  // Names are taken in the current remote folder unless they begin with "/": names inside
  // the program or the server's own bytes (net::RemoteName).
  bool SetCurDir(const net::RemoteName& folder);
  std::vector<net::FtpEntry> Directory(const net::RemoteName& pattern);
  using CFtp::UnreadLines;
  net::Presence Holds(const net::RemoteName& name);
  bool DeleteFile(const net::RemoteName& name);
  bool RenameFile(const net::RemoteName& from, const net::RemoteName& to);
  bool CreateDir(const net::RemoteName& name);
  bool RemoveDir(const net::RemoteName& name);
  // Whole-file transfers (net::CFtp); progress may stop them.
  bool GetFile(const net::RemoteName& remote, const std::filesystem::path& local,
               const net::FtpProgress& progress = {}, int64_t expectedSize = -1);
  bool PutFile(const std::filesystem::path& local, const net::RemoteName& remote,
               const net::FtpProgress& progress = {});
  using CFtp::PutMadeFile;

  // The last failure (none after a success), its sub code the library's; Error() is its
  // program's code (ProgramErrorCode), ErrorMsg() its text.
  const rt::Error& LastError() const { return lastError_; }
  int Error() const { return ProgramErrorCode(lastError_.subCode); }
  const std::string& ErrorMsg() const { return lastError_.description; }
  void Error(rt::Error error) { lastError_ = std::move(error); }
  // A failure of the session's or the window's own: an FTP error of that code and text (none
  // for code 0), in the operation on the named file.
  void Error(int code, std::string text, std::string operation = "MyFtp",
             std::string fileName = {});

 private:
  // Runs one request with its status notifications and takes over its outcome.
  template <class Call>
  auto request(Call&& call);

  FtpStatusLine* owner_;
  std::string agent_;
  int port_;
  rt::Error lastError_;
};

}  // namespace transfer
