#pragma once
// FtpStream: one remote file opened for block reads or block writes, on a connection of its
// own. The caller moves the bytes in blocks of its choosing and keeps the thread between
// blocks (to repaint a window, say); the stream only works while it is called.
//
//   auto opened = FtpStream::Open(endpoint, "/Vorna/Town.zip", FtpAccess::Read);
//   if (!opened.ok()) return tell(opened.error());
//   while ((n = opened.value()->Read(buffer, sizeof buffer)) > 0) ...
//
// The stream holds at most a few hundred KiB whatever the file's size: a download stops
// taking bytes from the server while the reader is behind. While it waits for the server it
// calls the idle function a few times a second; when that returns false the transfer ends
// ("Transfer cancelled").

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/net/ftp_curl.h"
#include "platform/rt/error.h"
#include "platform/rt/result.h"

namespace net {

enum class FtpAccess { Read, Write };

class FtpStream {
 public:
  using Idle = std::function<bool()>;

  ~FtpStream();
  FtpStream(const FtpStream&) = delete;
  FtpStream& operator=(const FtpStream&) = delete;

  // Logs in and opens the file (an absolute remote path); returns once the server has
  // accepted the transfer. On failure the error is as LastError() describes it; a download
  // that failed after its first bytes came opens, and its reads fail after them.
  static rt::Result<std::unique_ptr<FtpStream>> Open(const FtpEndpoint& endpoint,
                                                     const RemoteName& path, FtpAccess access,
                                                     Idle idle = {});

  // Reads up to size bytes: fewer only at the end of the file. -1 when the transfer failed.
  long Read(char* buffer, std::size_t size);
  // Hands all bytes to the connection; false when the transfer failed.
  bool Write(const char* data, std::size_t size);
  // Ends the transfer: an upload is finished and must be accepted by the server; a download
  // not read to its end is abandoned. False when the transfer failed.
  bool Close();

  // The failure of the transfer (none while it goes well): subsystem "FTP", the method as
  // operation, the remote path as file name; its sub code is a libcurl code and its
  // description the server's reply where it gave one.
  const rt::Error& LastError() const { return lastError_; }
  int Error() const { return lastError_.subCode; }
  const std::string& ErrorMsg() const { return lastError_.description; }
  // Bytes received and not yet read.
  std::size_t Held() const { return held(); }
  // The size the server told for a download (SIZE); -1 when it did not. A download that
  // brings more fails once past it (CURLE_FILESIZE_EXCEEDED), after the bytes up to it.
  int64_t Size() const { return sized(); }

  // Most bytes held for the reader (or what one read asks for, when more); the server waits
  // while they are.
  static constexpr std::size_t kHeld = 256 << 10;

 private:
  struct Curl;
  FtpStream(FtpAccess access, Idle idle);
  bool start(const FtpEndpoint& endpoint, const std::string& wirePath);
  // Lets the connection work until ready() or the end of the transfer.
  void driveUntil(const std::function<bool()>& ready);
  void finish(int code, std::string text);
  void begin(const char* operation);
  bool failed() const { return done_ && lastError_.subCode != 0; }
  std::size_t held() const { return buffer_.size() - taken_; }
  int64_t sized() const;
  static std::size_t received(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t toSend(char* data, std::size_t size, std::size_t count, void* self);

  FtpAccess access_;
  Idle idle_;
  std::unique_ptr<Curl> curl_;
  std::string buffer_;       // bytes received, or given and not yet sent
  std::size_t taken_ = 0;    // of buffer_: read by the caller, or sent to the server
  std::size_t wanted_ = 0;   // what the reader asks for at once
  bool readPaused_ = false;  // the download waits for the reader
  bool sendPaused_ = false;  // the upload waits for bytes
  bool wantsData_ = false;   // the upload has begun asking for bytes
  bool finishing_ = false;   // no more bytes will come
  bool done_ = false;
  int64_t received_ = 0;  // bytes of a download so far
  std::string path_;      // as the program shows it
  bool utf8_ = false;     // the server speaks UTF-8
  Timeouts timeouts_;
  const char* operation_ = "Open";  // the method under way and its general code, for its failure
  int genCode_ = rt::EG_OPEN;
  rt::Error lastError_;
};

}  // namespace net
