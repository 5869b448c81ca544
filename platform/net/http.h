#pragma once
// CHttp: an HTTP session on libcurl. Sends its agent name, talks to the given port where an
// "http://" address names none, and fetches "ftp://" addresses too once FtpRequest is on.

#include <memory>
#include <string>

namespace net {

class CHttp {
 public:
  // flags are the session library's option bits; none is defined yet and they are kept.
  explicit CHttp(std::string agent = "taxsync", int port = 80, unsigned flags = 0);
  ~CHttp();
  CHttp(const CHttp&) = delete;
  CHttp& operator=(const CHttp&) = delete;

  const std::string& Agent() const { return agent_; }
  int Port() const { return port_; }
  unsigned Flags() const { return flags_; }
  bool FtpRequest() const { return ftpRequest_; }
  void FtpRequest(bool on) { ftpRequest_ = on; }

  // The document at the address; empty on failure (Error tells).
  std::string GetDocument(const std::string& url);

  // The last failure: a libcurl code (0 after a success) and its text.
  int Error() const { return error_; }
  const std::string& ErrorMsg() const { return errorMsg_; }

 private:
  std::unique_ptr<void, void (*)(void*)> curl_;
  std::string agent_;
  int port_;
  unsigned flags_;
  bool ftpRequest_ = false;
  int error_ = 0;
  std::string errorMsg_;
};

}  // namespace net
