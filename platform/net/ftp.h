#pragma once
// CFtp: one FTP session on libcurl. Image (binary) transfers, passive mode unless told
// otherwise, time-outs on connect and on stalled transfers. Every operation returns its
// success and leaves its failure for the caller (LastError, and Error and ErrorMsg of it).
//
// Every reply belongs to its own command. A refusal (4xx, 5xx) is an answer and keeps the
// connection; a request that ended without its final reply (stopped, timed out, its data
// broken off) has that reply read within a short bound, or its connection is closed and the
// next request logs in again; a 421 or a reply out of step closes it too. A connection the
// server closed while it lay idle is opened again, once, for the request that finds it so.
//
// Remote names are absolute ("/Vorna/x.zip") or relative to the current folder
// (GetCurDir), in code page 1252 like every name inside the program, crossing to the server in
// UTF-8 where it announces UTF8; or the server's own bytes, as a listing gave them (RemoteName,
// ftp_curl.h). Local names are host paths.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/ftp_curl.h"
#include "platform/net/ftp_listing.h"
#include "platform/net/net_error.h"
#include "platform/rt/error.h"

namespace net {

// What the server says of a remote file: there (with its size), not there (550, or its own
// "no such file", but no refusal of the name), or unknown (any other refusal, a drop, a
// time-out). SIZE asks; where it refuses the name, MDTM does, and the folder's listing then
// gives the size of a file there. A listing, which may leave out a file being written, never
// says that a file is not there, but where the server refuses both for good (5xx): there the
// listing read now is its only word.
struct Presence {
  enum Answer { Unknown, There, NotThere };
  Answer answer = Unknown;
  int64_t size = -1;  // of a file there; -1 when the listing gave none
  bool there() const { return answer == There; }
  bool notThere() const { return answer == NotThere; }
  bool unknown() const { return answer == Unknown; }
};

// How a request its progress function stopped is told.
inline constexpr const char* kStoppedText = "Transfer cancelled";

// Called while a file moves: bytes so far and the whole size (0 when the server does not
// say). Returning false cancels the transfer.
using FtpProgress = std::function<bool(int64_t done, int64_t total)>;

class CFtp {
 public:
  CFtp();
  ~CFtp();
  CFtp(const CFtp&) = delete;
  CFtp& operator=(const CFtp&) = delete;

  // Opens the connection and logs in; a refused login fails here. Asks the server for its
  // features and speaks UTF-8 to one that announces it. progress is asked a few times a
  // second while the server is awaited; false cancels, and the failure is then a stop
  // (Stopped), at any moment of the connect or the login.
  bool ConnectRemote(const std::string& host, const std::string& user, const std::string& password,
                     int port = 21, const FtpProgress& progress = {});
  void CloseRemote();
  bool IsConnected() const { return connected_; }

  // Entries of a folder that match a pattern of "*" and "?" (without regard to case):
  // "/Vorna/*.zip"; a pattern ending in "/" lists the whole folder. Empty on failure too:
  // Error() tells. A listing ends after the listing time-out, when it stalls, or when
  // progress says so. Each entry's name is given as the program keeps it, and in the
  // server's bytes (wire).
  std::vector<FtpEntry> Directory(const RemoteName& pattern, const FtpProgress& progress = {});
  // Lines of the last listing that could not be read and were left out, and their text (in
  // the server's bytes).
  int SkippedLines() const { return static_cast<int>(unreadLines_.size()); }
  const std::vector<std::string>& UnreadLines() const { return unreadLines_; }
  // Whether the server holds a file of this name now; an unknown answer leaves its failure
  // (LastError).
  Presence Holds(const RemoteName& remote);

  // Downloads into a working file of a name no file has (PartFile), which replaces `local`
  // only when the whole file arrived: a failed download leaves any earlier file of that name
  // untouched. It takes the file as the server holds it when the transfer starts: it must
  // bring exactly the size the transfer's opening reply announces ("150 ... (5000 bytes)"),
  // else the size the server's SIZE answer gives, else expectedSize (not -1; a listing read
  // earlier): more or fewer fail it. A file of no known size ends with its data. progress is
  // told that size as the whole, once known.
  bool GetFile(const RemoteName& remote, const std::filesystem::path& local,
               const FtpProgress& progress = {}, int64_t expectedSize = -1);
  bool PutFile(const std::filesystem::path& local, const RemoteName& remote,
               const FtpProgress& progress = {});
  // Whether the last PutFile made its remote file: the server took the upload (whole or
  // not). A refused STOR (550, 452) made none.
  bool PutMadeFile() const { return putMadeFile_; }
  bool DeleteFile(const RemoteName& remote);
  bool RenameFile(const RemoteName& from, const RemoteName& to);
  bool CreateDir(const RemoteName& remote);
  bool RemoveDir(const RemoteName& remote);

  bool SetCurDir(const RemoteName& remote);  // checked on the server
  // The current folder as the program keeps it, and in the server's bytes.
  std::string GetCurDir() const { return fromWire(currentDir_, endpoint_.utf8); }
  const std::string& CurDirPath() const { return currentDir_; }
  // Whether the server named the login folder (PWD) at the last connect.
  bool LoginFolderKnown() const { return loginFolderKnown_; }
  // The absolute path of a name, in the server's bytes.
  RemoteName Path(const RemoteName& remote) const;

  void SetPassive(bool passive) { endpoint_.passive = passive; }
  void SetTimeouts(Timeouts timeouts) { endpoint_.timeouts = timeouts; }
  void SetProxy(std::string proxy) { endpoint_.proxy = std::move(proxy); }
  bool Utf8() const { return endpoint_.utf8; }
  // Whose files the session works on: "user@host:port".
  std::string Account() const {
    return endpoint_.user + "@" + endpoint_.host + ":" + std::to_string(endpoint_.port);
  }

  // The last failure (none after a success): subsystem "FTP", the method as operation, the
  // remote or local name involved; its sub code is a libcurl code and its description the
  // server's own reply where it gave one ("550 No such file or directory.").
  const rt::Error& LastError() const { return lastError_; }
  // Whether the last operation (a connect and login, a listing, a transfer) ended because its
  // progress function said stop: its failure's text is then kStoppedText, sub code
  // CURLE_ABORTED_BY_CALLBACK.
  bool Stopped() const { return lastError_.subCode == CURLE_ABORTED_BY_CALLBACK; }
  int Error() const { return lastError_.subCode; }
  const std::string& ErrorMsg() const { return lastError_.description; }

 private:
  struct Request;
  // The absolute form of a name, in the server's bytes.
  std::string wire(const RemoteName& remote) const;
  std::string absolute(const std::string& wirePath) const;
  bool run(Request& request);
  // One try of a request on the session's connection (a new one when there is none).
  CURLcode perform(Request& request, const std::string& address, FtpReplies& replies,
                   char* errorText);
  // Whether each command is sent whatever the server said to the one before, or only once
  // that was accepted (RNTO after RNFR).
  enum class Sequence { Each, Chained };
  // Sends the commands, each refusal an answer that keeps the connection; fails on the first
  // refusal, in the server's words. Their replies go to `kept` when given.
  bool command(std::vector<std::string> commands, FtpReplies* kept = nullptr,
               Sequence sequence = Sequence::Each);
  // Closes the connection as it stands, no command sent; the next request logs in again.
  void dropConnection();
  // The request's commands (no data) on the spare connection, as libcurl would send them.
  CURLcode onSpare(const Request& request, FtpReplies& replies);
  // Lets the spare connection go, QUIT sent unless told not to.
  void endSpare(bool quit = true);
  std::string server() const;  // "host:port"
  // Names the operation under way and its remote name (the general code of its kind) for
  // the failures that follow.
  void begin(const char* operation, int genCode, const RemoteName& remote);
  bool fail(int code, std::string text);
  bool failLocal(int code, std::string text, const std::filesystem::path& local);
  bool checkName(const RemoteName& remote);
  // What the server says of a file (an absolute path in the server's bytes), and whether
  // SIZE was refused for it (the size then is its listing's).
  Presence presence(const std::string& wirePath, bool* withoutSize = nullptr);
  // What a listing of its folder says of a file.
  Presence listed(const std::string& wirePath);

  CURLcode transfer(bool watched);

  std::unique_ptr<void, void (*)(void*)> curl_;
  std::unique_ptr<CURLM, void (*)(CURLM*)> multi_;  // keeps the connection between requests
  FtpEndpoint endpoint_;
  bool connected_ = false;
  std::string currentDir_ = "/";  // in the server's bytes
  bool loginFolderKnown_ = false;
  rt::Error lastError_;
  const char* operation_ = "";
  int genCode_ = 0;
  std::string subject_;  // the remote name of the operation under way, as the program shows it
  std::vector<std::string> unreadLines_;
  bool putMadeFile_ = false;
  bool timedOut_ = false;  // the last request ended by the client's time-out
  curl_socket_t controlSocket_ = CURL_SOCKET_BAD;  // the connection's, while it is open
  FtpReplies* running_ = nullptr;                  // the replies of the request under way
  const FtpProgress* progress_ = nullptr;          // its progress function
  bool stoppedByCaller_ = false;                   // which stopped it
  // A logged-in connection libcurl let go while it stood in step (a store whose data the
  // server broke off): it serves the requests that need no data connection.
  curl_socket_t spare_ = CURL_SOCKET_BAD;
  bool lingered_ = false;  // the last request's connection waited for the one before to end
};

}  // namespace net
