#pragma once
// FtpStream: one remote file opened for block reads or block writes, on a connection of its
// own. The caller moves the bytes in blocks of its choosing and keeps the thread between
// blocks (to repaint a window, say); the stream only works while it is called.
//
//   auto file = FtpStream::Open(endpoint, "/Vorna/Town.zip", FtpAccess::Read);
//   while ((n = file->Read(buffer, sizeof buffer)) > 0) ...

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/net/ftp.h"

namespace net {

// Where and as whom a stream logs in.
struct FtpEndpoint {
  std::string host;
  int port = 21;
  std::string user;
  std::string password;
  std::string proxy;
  bool passive = true;
  FtpTimeouts timeouts;
};

enum class FtpAccess { Read, Write };

class FtpStream {
 public:
  ~FtpStream();
  FtpStream(const FtpStream&) = delete;
  FtpStream& operator=(const FtpStream&) = delete;

  // Logs in and opens the file (an absolute remote path); returns once the server has
  // accepted the transfer. Null on failure, with the libcurl code and its text in error and
  // errorText.
  static std::unique_ptr<FtpStream> Open(const FtpEndpoint& endpoint, const std::string& path,
                                         FtpAccess access, int& error, std::string& errorText);

  // Reads up to size bytes: fewer only at the end of the file. -1 when the transfer failed.
  long Read(char* buffer, std::size_t size);
  // Hands all bytes to the connection; false when the transfer failed.
  bool Write(const char* data, std::size_t size);
  // Ends the transfer: an upload is finished and must be accepted by the server; a download
  // not read to its end is abandoned. False when the transfer failed.
  bool Close();

  int Error() const { return error_; }
  const std::string& ErrorMsg() const { return errorMsg_; }

 private:
  struct Curl;
  explicit FtpStream(FtpAccess access);
  bool start(const FtpEndpoint& endpoint, const std::string& path);
  // Lets the connection work until ready() or the end of the transfer.
  void driveUntil(const std::function<bool()>& ready);
  bool failed() const { return done_ && error_ != 0; }
  static std::size_t received(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t toSend(char* data, std::size_t size, std::size_t count, void* self);

  FtpAccess access_;
  std::unique_ptr<Curl> curl_;
  std::string buffer_;      // bytes received and not yet read, or given and not yet sent
  std::size_t sent_ = 0;    // of buffer_, when writing
  bool wantsData_ = false;  // the upload has begun asking for bytes
  bool paused_ = false;     // the upload waits for bytes
  bool finishing_ = false;  // no more bytes will come
  bool done_ = false;
  int error_ = 0;
  std::string errorMsg_;
  char errorText_[256] = "";
};

}  // namespace net
