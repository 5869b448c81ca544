#pragma once
// CHttp: an HTTP session on libcurl. Sends its agent name, talks to the given port where an
// "http://" address names none, and fetches "ftp://" addresses too once FtpRequest is on.

#include <memory>
#include <string>

#include "platform/rt/error.h"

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

  // The last failure (none after a success): subsystem "HTTP", operation "GetDocument", the
  // address as file name; its sub code is a libcurl code.
  const rt::Error& LastError() const { return lastError_; }
  int Error() const { return lastError_.subCode; }
  const std::string& ErrorMsg() const { return lastError_.description; }

 private:
  std::unique_ptr<void, void (*)(void*)> curl_;
  std::string agent_;
  int port_;
  unsigned flags_;
  bool ftpRequest_ = false;
  rt::Error lastError_;
};

}  // namespace net
