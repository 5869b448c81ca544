#include "platform/net/ftp_stream.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace net {

static_assert(CURL_ERROR_SIZE <= 256, "the error text buffer holds libcurl's texts");

namespace {

// The URL of an absolute remote path; the leading "%2F" makes libcurl send the path whole.
std::string fileUrl(CURL* curl, const FtpEndpoint& endpoint, const std::string& path) {
  char* escaped = curl_easy_escape(curl, path.c_str(), static_cast<int>(path.size()));
  if (!escaped) return {};
  std::string encoded = escaped;
  curl_free(escaped);
  // Keep the first separator escaped, the others plain.
  for (std::size_t at = encoded.find("%2F", 3); at != std::string::npos;
       at = encoded.find("%2F", at + 1))
    encoded.replace(at, 3, "/");
  const std::string& host = endpoint.host;
  const bool ipv6 = host.find(':') != std::string::npos && !host.starts_with('[');
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
  char* text = nullptr;
  if (curl_url_set(url.get(), CURLUPART_SCHEME, "ftp", 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_HOST, (ipv6 ? "[" + host + "]" : host).c_str(), 0) !=
          CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_PORT, std::to_string(endpoint.port).c_str(), 0) !=
          CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_PATH, ("/" + encoded).c_str(), 0) != CURLUE_OK ||
      curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK)
    return {};
  std::string result = text;
  curl_free(text);
  return result;
}

}  // namespace

struct FtpStream::Curl {
  CURLM* multi = curl_multi_init();
  CURL* easy = curl_easy_init();
  bool added = false;
  ~Curl() {
    if (added) curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    curl_multi_cleanup(multi);
  }
};

FtpStream::FtpStream(FtpAccess access) : access_(access), curl_(std::make_unique<Curl>()) {}

FtpStream::~FtpStream() = default;

std::unique_ptr<FtpStream> FtpStream::Open(const FtpEndpoint& endpoint, const std::string& path,
                                           FtpAccess access, int& error, std::string& errorText) {
  std::unique_ptr<FtpStream> stream(new FtpStream(access));
  if (stream->start(endpoint, path)) {
    // Opened once data flows (or the whole, perhaps empty, file is in) or bytes are wanted.
    stream->driveUntil([&] { return !stream->buffer_.empty() || stream->wantsData_; });
    if (!stream->failed()) {
      error = 0;
      errorText.clear();
      return stream;
    }
  }
  error = stream->error_;
  errorText = stream->errorMsg_;
  return nullptr;
}

bool FtpStream::start(const FtpEndpoint& endpoint, const std::string& path) {
  CURL* c = curl_->easy;
  if (!curl_->multi || !c) {
    done_ = true;
    error_ = CURLE_FAILED_INIT;
    errorMsg_ = curl_easy_strerror(CURLE_FAILED_INIT);
    return false;
  }
  const std::string url = fileUrl(c, endpoint, path);
  if (url.empty()) {
    done_ = true;
    error_ = CURLE_URL_MALFORMAT;
    errorMsg_ = "Invalid server address " + endpoint.host;
    return false;
  }
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText_);
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(c, CURLOPT_USERNAME, endpoint.user.c_str());
  curl_easy_setopt(c, CURLOPT_PASSWORD, endpoint.password.c_str());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(endpoint.timeouts.connect.count()));
  curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                   static_cast<long>(endpoint.timeouts.stall.count()));
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(endpoint.timeouts.stall.count()));
  curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
  curl_easy_setopt(c, CURLOPT_FTPPORT, endpoint.passive ? nullptr : "-");
  if (!endpoint.proxy.empty()) curl_easy_setopt(c, CURLOPT_PROXY, endpoint.proxy.c_str());
  if (access_ == FtpAccess::Read) {
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, received);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, this);
  } else {
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, toSend);
    curl_easy_setopt(c, CURLOPT_READDATA, this);
  }
  curl_->added = curl_multi_add_handle(curl_->multi, c) == CURLM_OK;
  if (!curl_->added) {
    done_ = true;
    error_ = CURLE_FAILED_INIT;
    errorMsg_ = curl_easy_strerror(CURLE_FAILED_INIT);
  }
  return curl_->added;
}

void FtpStream::driveUntil(const std::function<bool()>& ready) {
  while (!done_) {
    if (paused_) {
      paused_ = false;
      curl_easy_pause(curl_->easy, CURLPAUSE_CONT);
    }
    int running = 0;
    CURLMcode code = curl_multi_perform(curl_->multi, &running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(curl_->multi, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      done_ = true;
      error_ = message->data.result;
      if (error_ != CURLE_OK)
        errorMsg_ =
            *errorText_ ? std::string(errorText_) : curl_easy_strerror(message->data.result);
    }
    if (done_ || ready()) return;
    if (code == CURLM_OK) code = curl_multi_poll(curl_->multi, nullptr, 0, 1000, nullptr);
    if (code != CURLM_OK) {
      done_ = true;
      error_ = CURLE_RECV_ERROR;
      errorMsg_ = curl_multi_strerror(code);
    }
  }
}

std::size_t FtpStream::received(char* data, std::size_t size, std::size_t count, void* self) {
  static_cast<FtpStream*>(self)->buffer_.append(data, size * count);
  return size * count;
}

std::size_t FtpStream::toSend(char* data, std::size_t size, std::size_t count, void* self) {
  auto& stream = *static_cast<FtpStream*>(self);
  stream.wantsData_ = true;
  const std::size_t n = std::min(size * count, stream.buffer_.size() - stream.sent_);
  if (n == 0) {
    if (stream.finishing_) return 0;  // end of the file
    stream.paused_ = true;
    return CURL_READFUNC_PAUSE;
  }
  std::memcpy(data, stream.buffer_.data() + stream.sent_, n);
  stream.sent_ += n;
  return n;
}

long FtpStream::Read(char* buffer, std::size_t size) {
  if (access_ != FtpAccess::Read) return -1;
  driveUntil([&] { return buffer_.size() >= size; });
  if (buffer_.size() < size && failed()) return -1;
  const std::size_t n = std::min(size, buffer_.size());
  std::memcpy(buffer, buffer_.data(), n);
  buffer_.erase(0, n);
  return static_cast<long>(n);
}

bool FtpStream::Write(const char* data, std::size_t size) {
  if (access_ != FtpAccess::Write || done_) return false;
  buffer_.assign(data, size);
  sent_ = 0;
  driveUntil([&] { return sent_ == buffer_.size(); });
  if (sent_ < buffer_.size() && !failed()) {
    error_ = CURLE_SEND_ERROR;
    errorMsg_ = "The server ended the transfer early";
  }
  return sent_ == buffer_.size();
}

bool FtpStream::Close() {
  if (access_ == FtpAccess::Write && !done_) {
    finishing_ = true;
    buffer_.clear();
    sent_ = 0;
    driveUntil([] { return false; });
  }
  const bool ok = !failed();
  if (curl_->added) {
    curl_multi_remove_handle(curl_->multi, curl_->easy);  // abandons an unfinished download
    curl_->added = false;
  }
  done_ = true;
  return ok;
}

}  // namespace net
