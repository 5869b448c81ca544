/*
 * Runs one FTP download or upload through a libcurl multi handle that moves only while an
 * FtpStream method drives it. Open starts the transfer and drives it until bytes are held or the
 * upload asks for data. Read and Write then drive until their block is met, and Close finishes an
 * upload or drops a download. buffer_ with taken_ serves both directions: received() appends and
 * Read consumes, while Write appends and toSend() consumes. The callbacks pause libcurl when the
 * buffer is full or empty, driveUntil resumes them, and the first failure recorded by finish()
 * ends the transfer.
 */
#include "platform/net/ftp_stream.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>

#include "platform/net/command_text.h"
#include "platform/net/net_error.h"
#include "platform/rt/code_page.h"

namespace net {
namespace {

// An upload hands the server its bytes once this many are waiting (and at Close).
constexpr std::size_t kSendBatch = 64 << 10;

}  // namespace

struct FtpStream::Curl {
  CURLM* multi = curl_multi_init();
  CURL* easy = curl_easy_init();
  bool added = false;
  char errorText[CURL_ERROR_SIZE] = "";
  FtpReplies replies;
  CurlList quotes{nullptr, curl_slist_free_all};
  CurlList sizeQuery{nullptr, curl_slist_free_all};
  // The easy handle is removed from the multi handle before either is cleaned up, in that order.
  ~Curl() {
    if (added) curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    curl_multi_cleanup(multi);
  }
};

FtpStream::FtpStream(FtpAccess access, Idle idle)
    : access_(access), idle_(std::move(idle)), curl_(std::make_unique<Curl>()) {
  // Failures while opening are reported as "Open", with the read or write general code that begin
  // sets from the access.
  begin("Open");
}

FtpStream::~FtpStream() = default;

rt::Result<std::unique_ptr<FtpStream>> FtpStream::Open(const FtpEndpoint& endpoint,
                                                       const RemoteName& path, FtpAccess access,
                                                       Idle idle) {
  std::unique_ptr<FtpStream> stream(new FtpStream(access, std::move(idle)));
  stream->path_ = path.shown(endpoint.utf8);
  stream->utf8_ = endpoint.utf8;
  stream->timeouts_ = endpoint.timeouts;
  // An endpoint field that cannot be put into a request fails at once as a malformed address,
  // before any connection.
  if (const auto field = unfitEndpointField(endpoint, path.wire(endpoint.utf8))) {
    stream->finish(CURLE_URL_MALFORMAT, unfitValueText(*field));
    return stream->lastError_;
  }
  if (stream->start(endpoint, path.wire(endpoint.utf8))) {
    // Opened once data flows (or the whole, perhaps empty, file is in) or bytes are wanted;
    // a download that failed after its first bytes came is open, and its reads tell.
    stream->driveUntil([&] { return stream->held() > 0 || stream->wantsData_; });
    // A failed download that already holds bytes is still handed out, so the caller reads those
    // bytes before the failure shows.
    if (!stream->failed() || stream->held() > 0) return stream;
  }
  return stream->lastError_;
}

void FtpStream::finish(int code, std::string text) {
  // done_ is set for success as well, which ends every driveUntil loop. A code of 0 clears any
  // earlier error.
  done_ = true;
  if (code == 0) {
    lastError_ = {};
    return;
  }
  lastError_ = netError(kFtpSubSystem, genCode_, code, operation_, std::move(text), path_);
}

void FtpStream::begin(const char* operation) {
  operation_ = operation;
  genCode_ = access_ == FtpAccess::Read ? rt::EG_READ : rt::EG_WRITE;
}

bool FtpStream::start(const FtpEndpoint& endpoint, const std::string& wirePath) {
  CURL* c = curl_->easy;
  if (!curl_->multi || !c) {
    finish(CURLE_FAILED_INIT, curlFailureWords(CURLE_FAILED_INIT));
    return false;
  }
  const std::string url = ftpUrl(endpoint, wirePath);
  if (url.empty()) {
    finish(CURLE_URL_MALFORMAT, "Invalid server address " + endpoint.host);
    return false;
  }
  setCommonOptions(c, endpoint, url, curl_->errorText, curl_->replies, {}, curl_->quotes);
  if (access_ == FtpAccess::Read) {
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, received);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, this);
    // The SIZE answer sets sized(), which received() uses to cut off a download that brings more
    // than the server told.
    askSize(c, wirePath, curl_->sizeQuery);
  } else {
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, toSend);
    curl_easy_setopt(c, CURLOPT_READDATA, this);
  }
  curl_->added = curl_multi_add_handle(curl_->multi, c) == CURLM_OK;
  if (!curl_->added) finish(CURLE_FAILED_INIT, curlFailureWords(CURLE_FAILED_INIT));
  return curl_->added;
}

void FtpStream::driveUntil(const std::function<bool()>& ready) {
  while (!done_) {
    // The download resumes once the held bytes drop below the larger of kHeld and the current
    // read. A Read of 1 MiB lets the buffer grow past 256 KiB until that block fits.
    if (readPaused_ && held() < std::max(kHeld, wanted_)) {
      readPaused_ = false;
      curl_easy_pause(curl_->easy, CURLPAUSE_CONT);  // may hand over held bytes at once
    }
    // The upload resumes when there are bytes to send or the end must be signalled, because toSend
    // returns 0 only while finishing_.
    if (sendPaused_ && (held() > 0 || finishing_)) {
      sendPaused_ = false;
      curl_easy_pause(curl_->easy, CURLPAUSE_CONT);
    }
    int running = 0;
    CURLMcode code = curl_multi_perform(curl_->multi, &running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(curl_->multi, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      const CURLcode result = message->data.result;
      // When received() has already ended the stream, for instance with CURLE_FILESIZE_EXCEEDED,
      // libcurl's own result does not replace that error.
      if (!done_)  // a failure of the stream's own stands
        finish(result, result == CURLE_OK ? std::string()
                                          : failureText(result, curl_->errorText, curl_->replies,
                                                        utf8_, timeouts_));
    }
    if (done_ || ready()) return;
    if (idle_ && !idle_()) {
      finish(CURLE_ABORTED_BY_CALLBACK, "Transfer cancelled");
      return;
    }
    if (code == CURLM_OK)
      code = curl_multi_poll(curl_->multi, nullptr, 0, idle_ ? 100 : 1000, nullptr);
    if (code != CURLM_OK) finish(CURLE_RECV_ERROR, curlFailureWords(CURLE_RECV_ERROR));
  }
}

std::size_t FtpStream::received(char* data, std::size_t size, std::size_t count, void* self) {
  auto& stream = *static_cast<FtpStream*>(self);
  if (stream.held() >= std::max(kHeld, stream.wanted_)) {
    stream.readPaused_ = true;
    return CURL_WRITEFUNC_PAUSE;  // libcurl keeps these bytes and hands them over again
  }
  // The consumed prefix is erased only once it reaches half the buffer, so erasing stays rare.
  if (stream.taken_ > 0 && stream.taken_ >= stream.buffer_.size() / 2) {
    stream.buffer_.erase(0, stream.taken_);  // what was read makes room, rarely
    stream.taken_ = 0;
  }
  // The bytes up to the size the server told are kept; what goes past it ends the transfer.
  const int64_t sized = stream.sized();
  const auto length = static_cast<int64_t>(size * count);
  // For example, with a told size of 100, 90 bytes received and a chunk of 20, 10 are kept,
  // received_ becomes 110, the stream fails, and returning 0 makes libcurl stop. A size of -1
  // keeps every byte.
  const int64_t kept = sized < 0 ? length : std::min(length, sized - stream.received_);
  stream.buffer_.append(data, static_cast<std::size_t>(std::max<int64_t>(kept, 0)));
  stream.received_ += length;
  if (kept < length) {
    stream.finish(CURLE_FILESIZE_EXCEEDED,
                  longDownload(stream.path_, {sized, SizeSource::SizeAnswer}));
    return 0;
  }
  return size * count;
}

std::size_t FtpStream::toSend(char* data, std::size_t size, std::size_t count, void* self) {
  auto& stream = *static_cast<FtpStream*>(self);
  // The first call marks that the server accepted the upload, which lets Open return.
  stream.wantsData_ = true;
  const std::size_t n = std::min(size * count, stream.held());
  if (n == 0) {
    if (stream.finishing_) return 0;  // end of the file
    stream.sendPaused_ = true;
    return CURL_READFUNC_PAUSE;
  }
  std::memcpy(data, stream.buffer_.data() + stream.taken_, n);
  stream.taken_ += n;
  return n;
}

int64_t FtpStream::sized() const {
  return curl_->replies.size;
}

long FtpStream::Read(char* buffer, std::size_t size) {
  if (access_ != FtpAccess::Read) return -1;
  begin("Read");
  wanted_ = size;
  // Setting wanted_ first lets driveUntil unpause past kHeld for a large block. Fewer than size
  // bytes come back only once the transfer is done. When a failed transfer holds fewer than size
  // bytes, the read gives -1 even if some remain.
  if (held() < size) driveUntil([&] { return held() >= size; });
  if (held() < size && failed()) return -1;
  const std::size_t n = std::min(size, held());
  std::memcpy(buffer, buffer_.data() + taken_, n);
  taken_ += n;
  return static_cast<long>(n);
}

bool FtpStream::Write(const char* data, std::size_t size) {
  if (access_ != FtpAccess::Write || done_) return false;
  begin("Write");
  // When every given byte has been sent, the buffer starts over instead of growing.
  if (taken_ == buffer_.size()) {
    buffer_.clear();
    taken_ = 0;
  }
  buffer_.append(data, size);
  // Bytes are sent only in batches of 64 KiB or more, and each batch is drained fully before Write
  // returns.
  if (held() >= kSendBatch) {
    driveUntil([&] { return held() == 0; });
    // Driving stops with bytes left and no error only when the transfer ended on its own, before
    // taking them all.
    if (held() > 0 && !failed()) finish(CURLE_SEND_ERROR, "The server ended the transfer early");
  }
  return !failed();
}

bool FtpStream::Close() {
  begin("Close");
  if (access_ == FtpAccess::Write && !done_) {
    finishing_ = true;
    // The ready test is never true, so the loop runs until libcurl reports the upload done or it
    // fails.
    driveUntil([] { return false; });
    if (held() > 0 && !failed()) finish(CURLE_SEND_ERROR, "The server ended the transfer early");
  }
  const bool ok = !failed();
  if (curl_->added) {
    curl_multi_remove_handle(curl_->multi, curl_->easy);  // abandons an unfinished download
    curl_->added = false;
  }
  // Afterwards, Write refuses and driveUntil returns at once.
  done_ = true;
  return ok;
}

}  // namespace net
