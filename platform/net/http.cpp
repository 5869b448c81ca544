/*
 * Fetches one document per GetDocument call on an easy handle reused across calls. The body is
 * collected through appendText, and lastError_ records the outcome of the latest call, cleared on
 * success.
 */
#include "platform/net/http.h"

#include <curl/curl.h>

#include "platform/net/net_error.h"
#include "platform/net/timeouts.h"
#include "platform/rt/code_page.h"

namespace net {
namespace {

rt::Error failure(int code, std::string text, const std::string& url) {
  return netError(kHttpSubSystem, rt::EG_READ, code, "GetDocument", std::move(text), url);
}

// A document may trickle in: only a transfer below a byte a second is given up.
constexpr Timeouts kHttpTimeouts{.lowSpeed = 1};

// Always reports every byte as taken, so libcurl never sees a short write.
size_t appendText(char* data, size_t size, size_t count, void* text) {
  static_cast<std::string*>(text)->append(data, size * count);
  return size * count;
}

}  // namespace

CHttp::CHttp(std::string agent, int port, unsigned flags)
    : curl_(curl_easy_init(), curl_easy_cleanup),
      agent_(std::move(agent)),
      port_(port),
      flags_(flags) {}

CHttp::~CHttp() = default;

std::string CHttp::GetDocument(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> address(curl_url(), curl_url_cleanup);
  const std::string full = url.find("://") == std::string::npos ? "http://" + url : url;
  if (curl_url_set(address.get(), CURLUPART_URL, full.c_str(), 0) != CURLUE_OK) {
    lastError_ = failure(CURLE_URL_MALFORMAT, "Invalid address " + url, url);
    return {};
  }
  char* port = nullptr;
  // A port named in the address is kept. Only http addresses without one get the session's port;
  // https and ftp keep their defaults.
  if (curl_url_get(address.get(), CURLUPART_PORT, &port, 0) == CURLUE_OK)
    curl_free(port);
  else if (full.starts_with("http://"))
    curl_url_set(address.get(), CURLUPART_PORT, std::to_string(port_).c_str(), 0);

  CURL* c = curl_.get();
  std::string body;
  char errorText[CURL_ERROR_SIZE] = "";
  // Resetting drops the options of the previous call before this one sets its own.
  curl_easy_reset(c);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(c, CURLOPT_CURLU, address.get());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, ftpRequest_ ? "http,https,ftp" : "http,https");
  curl_easy_setopt(c, CURLOPT_USERAGENT, agent_.c_str());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  setTimeouts(c, kHttpTimeouts);
  // An HTTP status of 400 or above fails the call instead of returning the error page as the
  // document.
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, appendText);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
  const CURLcode code = curl_easy_perform(c);
  // The handle outlives this call, so it must not keep pointers to the local buffer and address.
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(c, CURLOPT_CURLU, nullptr);
  if (code == CURLE_OK) {
    lastError_ = {};
    return body;
  }
  lastError_ =
      failure(code, rt::fromLocale(*errorText ? errorText : curl_easy_strerror(code)), url);
  return {};
}

}  // namespace net
