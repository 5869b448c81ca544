#pragma once
// CFtp: one FTP session on libcurl. Image (binary) transfers, passive mode unless told
// otherwise, time-outs on connect and on stalled transfers. Every operation returns its
// success and leaves an error code and text for the caller (Error, ErrorMsg).
//
// Remote names are absolute ("/Vorna/x.zip") or relative to the current folder
// (GetCurDir). Local names are host paths.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/ftp_listing.h"

namespace net {

// Called while a file moves: bytes so far and the whole size (0 when the server does not
// say). Returning false cancels the transfer.
using FtpProgress = std::function<bool(int64_t done, int64_t total)>;

struct FtpTimeouts {
  std::chrono::seconds connect{20};
  // A transfer slower than lowSpeed bytes a second over this long, or a server that does
  // not reply for this long, ends the request.
  std::chrono::seconds stall{60};
  long lowSpeed = 1024;
};

class CFtp {
 public:
  CFtp();
  ~CFtp();
  CFtp(const CFtp&) = delete;
  CFtp& operator=(const CFtp&) = delete;

  // Opens the connection and logs in; a refused login fails here.
  bool ConnectRemote(const std::string& host, const std::string& user, const std::string& password,
                     int port = 21);
  void CloseRemote();
  bool IsConnected() const { return connected_; }

  // Entries of a folder that match a pattern of "*" and "?" (without regard to case):
  // "/Vorna/*.zip"; a pattern ending in "/" lists the whole folder. Empty on failure too:
  // Error() tells.
  std::vector<FtpEntry> Directory(const std::string& pattern);
  // Lines of the last listing that could not be read and were left out.
  int SkippedLines() const { return skippedLines_; }

  // Downloads into a new file local + ".part" (what stands there is removed, links are not
  // followed), which replaces `local` only when the whole file arrived: a failed download
  // leaves any earlier file of that name untouched. More than maxSize bytes (when not -1)
  // fail the download.
  bool GetFile(const std::string& remote, const std::filesystem::path& local,
               const FtpProgress& progress = {}, int64_t maxSize = -1);
  bool PutFile(const std::filesystem::path& local, const std::string& remote,
               const FtpProgress& progress = {});
  bool DeleteFile(const std::string& remote);
  bool RenameFile(const std::string& from, const std::string& to);
  bool CreateDir(const std::string& remote);
  bool RemoveDir(const std::string& remote);

  bool SetCurDir(const std::string& remote);  // checked on the server
  const std::string& GetCurDir() const { return currentDir_; }

  void SetPassive(bool passive) { passive_ = passive; }
  void SetTimeouts(FtpTimeouts timeouts) { timeouts_ = timeouts; }
  void SetProxy(std::string proxy) { proxy_ = std::move(proxy); }

  // The last failure: a libcurl code (0 after a success) and its text.
  int Error() const { return error_; }
  const std::string& ErrorMsg() const { return errorMsg_; }

 private:
  struct Request;
  std::string absolute(const std::string& remote) const;
  std::string url(const std::string& path) const;
  bool run(Request& request);
  bool command(std::vector<std::string> commands);
  bool fail(int code, std::string text);
  bool checkName(const std::string& remote);

  std::unique_ptr<void, void (*)(void*)> curl_;
  std::string host_, user_, password_;
  int port_ = 21;
  bool connected_ = false;
  bool passive_ = true;
  FtpTimeouts timeouts_;
  std::string proxy_;
  std::string currentDir_ = "/";
  int error_ = 0;
  std::string errorMsg_;
  int skippedLines_ = 0;
};

}  // namespace net
