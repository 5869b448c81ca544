/*
 * Serves each request of a CFtp session: it builds the request's URL, sets its common libcurl
 * options and reads the server's reply lines, which libcurl hands to keepReply while noteCommand
 * records the verb of each command the client sends. FtpReplies::take sorts each line into a SIZE
 * answer, a transfer's opening with its announced size, a standing refusal, or a final reply
 * paired with its command. closing, replyTo, requestCode, timedOut and failureText then derive
 * from those fields the code and the text a failed request keeps. Names are converted between the
 * code page and UTF-8 only when the server speaks UTF-8.
 */
#include "platform/net/ftp_curl.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>

#include "platform/net/net_error.h"
#include "platform/rt/code_page.h"

namespace net {
namespace {

// Caps both the kept lines and the finals of one request; lines past it are dropped, so a long
// reply cannot grow them without end.
constexpr std::size_t kMaxReplyLines = 200;

std::string withoutLineEnd(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// A reply that only a transfer's command gets: its data opened (125, 150) or done (226).
bool transferReply(const std::string& line) {
  return line.starts_with("125") || line.starts_with("150") || line.starts_with("226");
}

bool isTransfer(std::string_view verb) {
  for (const char* transfer : {"STOR", "RETR", "LIST", "NLST", "APPE", "STOU", "MLSD", "ABOR"})
    if (verb == transfer) return true;
  return false;
}

// The size an opening reply tells of its file, as "(5000 bytes)" ends it; -1 when none.
int64_t announcedSize(const std::string& line) {
  // Example: "150 Opening data connection for x.zip (5000 bytes)." gives "5000" between the last
  // "(" and " bytes)", so 5000; "()" or any non-digit gives -1.
  const std::size_t close = line.rfind(" bytes)");
  const std::size_t open = line.rfind('(', close);
  if (close == std::string::npos || open == std::string::npos || open + 1 == close) return -1;
  const std::string digits = line.substr(open + 1, close - open - 1);
  // Up to 18 digits always fit in int64_t, so strtoll cannot overflow here.
  if (digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::strtoll(digits.c_str(), nullptr, 10);
}

size_t keepReply(char* data, size_t size, size_t count, void* target) {
  static_cast<FtpReplies*>(target)->take(std::string(data, size * count));
  return size * count;
}

// Notes each command the client sends (its verb only: a PASS line carries the password).
int noteCommand(CURL*, curl_infotype type, char* data, size_t size, void* target) {
  // Only what the client sent (CURLINFO_HEADER_OUT) names a command; every other kind of debug
  // text is ignored.
  if (type != CURLINFO_HEADER_OUT) return 0;
  auto& replies = *static_cast<FtpReplies*>(target);
  const std::string_view line(data, size);
  // The verb runs to the first space or line end and is upper-cased, so a "size" line still counts
  // as "SIZE".
  std::string verb(line.substr(0, line.find_first_of(" \r\n")));
  for (char& c : verb) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  replies.command = std::move(verb);
  // A new command means any refusal before it has been dealt with.
  replies.lastError.clear();
  return 0;
}

}  // namespace

std::string toWire(const std::string& name, bool utf8) {
  return utf8 ? rt::ansiToUtf8(name) : name;
}

std::string fromWire(const std::string& name, bool utf8) {
  return utf8 ? rt::utf8ToAnsi(name) : name;
}

std::optional<std::string> hostToWire(const std::string& host, bool utf8) {
  // The host name goes unchanged to a UTF-8 server; otherwise it is converted only when
  // rt::pageHolds accepts it.
  if (utf8) return host;
  if (!rt::pageHolds(host)) return std::nullopt;
  return rt::utf8ToAnsi(host);
}

RemoteName RemoteName::Wire(std::string bytes) {
  RemoteName name(std::move(bytes));
  name.isWire_ = true;
  return name;
}

std::string ftpUrl(const FtpEndpoint& endpoint, const std::string& wire) {
  // Each folder escaped on its own; the leading "%2F" makes libcurl send the path whole.
  std::string encoded = "/%2F";
  // Starts past the leading "/". Example: "/Vorna/x.zip" gives "/%2FVorna/x.zip"; "/" alone gives
  // "/%2F", and a trailing "/" is kept because the empty last part is still visited.
  for (std::size_t start = 1; start <= wire.size();) {
    std::size_t end = wire.find('/', start);
    if (end == std::string::npos) end = wire.size();
    char* part = curl_easy_escape(nullptr, wire.data() + start, static_cast<int>(end - start));
    if (!part) return {};
    encoded += part;
    curl_free(part);
    if (end < wire.size()) encoded += "/";
    start = end + 1;
  }
  const std::string& host = endpoint.host;
  // A host holding ":" without brackets is taken as an IPv6 literal and bracketed, as URL syntax
  // requires.
  const bool ipv6 = host.find(':') != std::string::npos && !host.starts_with('[');
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
  char* text = nullptr;
  if (curl_url_set(url.get(), CURLUPART_SCHEME, "ftp", 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_HOST, (ipv6 ? "[" + host + "]" : host).c_str(), 0) !=
          CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_PORT, std::to_string(endpoint.port).c_str(), 0) !=
          CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_PATH, encoded.c_str(), 0) != CURLUE_OK ||
      curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK)
    return {};
  std::string result = text;
  curl_free(text);
  return result;
}

void setCommonOptions(CURL* c, const FtpEndpoint& endpoint, const std::string& url,
                      char* errorBuffer, FtpReplies& replies,
                      const std::vector<std::string>& commands, CurlList& quotes) {
  // libcurl writes its error text into this buffer, so it must outlive the request.
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(c, CURLOPT_USERNAME, endpoint.user.c_str());
  curl_easy_setopt(c, CURLOPT_PASSWORD, endpoint.password.c_str());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  setTimeouts(c, endpoint.timeouts);
  curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                   static_cast<long>(endpoint.timeouts.stall.count()));
  // NOCWD sends the whole path with each command instead of a CWD to each folder, so currentDir_
  // stays the program's own.
  curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
  // nullptr keeps passive mode; "-" asks for active mode on the address libcurl picks.
  curl_easy_setopt(c, CURLOPT_FTPPORT, endpoint.passive ? nullptr : "-");
  // Data goes to the host the program connected to, whatever address PASV names.
  curl_easy_setopt(c, CURLOPT_FTP_SKIP_PASV_IP, 1L);
  if (!endpoint.proxy.empty()) curl_easy_setopt(c, CURLOPT_PROXY, endpoint.proxy.c_str());
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, keepReply);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &replies);
  curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, noteCommand);
  curl_easy_setopt(c, CURLOPT_DEBUGDATA, &replies);
  // libcurl calls the debug function only while verbose is on, so noteCommand depends on this.
  curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
  // "*": a server that has UTF-8 always on may refuse the switch; that is no failure.
  if (endpoint.utf8) quotes.reset(curl_slist_append(quotes.release(), "*OPTS UTF8 ON"));
  // Each append returns the list's head, which quotes takes back, so the list lives as long as
  // quotes does.
  for (const auto& line : commands) quotes.reset(curl_slist_append(quotes.release(), line.c_str()));
  if (quotes) curl_easy_setopt(c, CURLOPT_QUOTE, quotes.get());
}

void askSize(CURL* c, const std::string& wirePath, CurlList& commands) {
  commands.reset(curl_slist_append(commands.release(), ("*SIZE " + wirePath).c_str()));
  // PREQUOTE commands run after the transfer type is set, which QUOTE commands would precede.
  curl_easy_setopt(c, CURLOPT_PREQUOTE, commands.get());  // after TYPE I, which SIZE needs
  curl_easy_setopt(c, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
}

// A refusal stands as the reply of the failure until the client sends another command or a
// later final reply answers one (the fallback after a refused EPSV, say): then it has been
// dealt with.
void FtpReplies::take(std::string text) {
  const std::string line = withoutLineEnd(std::move(text));
  // A status line starts with three digits and a space (final) or a hyphen (continued).
  const bool status = line.size() >= 4 && isDigit(line[0]) && isDigit(line[1]) &&
                      isDigit(line[2]) && (line[3] == ' ' || line[3] == '-');
  // Only a reply of digits alone counts: "213 5000" sets 5000, "213 5000 bytes" leaves size as it
  // was.
  if (status && command == "SIZE" && line.starts_with("213 ") &&
      line.find_first_not_of("0123456789", 4) == std::string::npos && line.size() > 4)
    size = std::strtoll(line.c_str() + 4, nullptr, 10);
  if (status && (line.starts_with("125") || line.starts_with("150"))) {
    opened = true;
    if (command == "RETR") announced = announcedSize(line);
  }
  // A 125, 150 or 226 reaching a command with no data means replies and commands have come apart.
  if (status && !command.empty() && transferReply(line) && !isTransfer(command)) outOfStep = true;
  if (status && (line[0] == '4' || line[0] == '5'))
    lastError = line;
  else if (status && line[3] == ' ')
    lastError.clear();
  // 1xx lines are preliminary, so only a final reply to a known command enters finals.
  if (status && line[3] == ' ' && line[0] != '1' && !command.empty() &&
      finals.size() < kMaxReplyLines)
    finals.emplace_back(command, line);
  if (keep && lines.size() < kMaxReplyLines) lines.push_back(line);
}

std::string FtpReplies::closing() const {
  // A 421 among the finals wins; otherwise one standing in lastError, which may have come with no
  // command noted.
  for (const auto& [verb, reply] : finals)
    if (reply.starts_with("421")) return reply;
  return lastError.starts_with("421") ? lastError : std::string();
}

std::string FtpReplies::replyTo(std::string_view verb) const {
  // Searches from the newest, so a repeated verb yields its last reply.
  for (auto final = finals.rbegin(); final != finals.rend(); ++final)
    if (final->first == verb) return final->second;
  return {};
}

int requestCode(CURLcode code, const FtpReplies& replies) {
  return replies.closing().empty() ? code : kServerClosedSession;
}

bool timedOut(CURLcode code, const FtpReplies& replies) {
  return code == CURLE_OPERATION_TIMEDOUT && replies.closing().empty();
}

std::string failureText(CURLcode code, const char* errorBuffer, const FtpReplies& replies,
                        bool utf8, const Timeouts& timeouts) {
  if (const std::string closed = replies.closing(); !closed.empty()) return fromWire(closed, utf8);
  // These ends are the client's own doing, so a refusal left standing must not become their text.
  const bool local = code == CURLE_ABORTED_BY_CALLBACK || code == CURLE_WRITE_ERROR ||
                     code == CURLE_READ_ERROR || timedOut(code, replies);
  if (!local && !replies.lastError.empty()) return fromWire(replies.lastError, utf8);
  // Only libcurl's low-speed message gets the stall's wording; other time-outs fall to
  // curlFailureWords.
  if (timedOut(code, replies) &&
      std::string_view(errorBuffer ? errorBuffer : "").starts_with("Operation too slow"))
    return stalledTransfer(timeouts);
  return curlFailureWords(code);
}

bool announcesUtf8(const std::vector<std::string>& featReply) {
  for (std::string line : featReply) {
    const auto start = line.find_first_not_of(' ');
    // The "211-" opening and "211 End" lines start at column 0; features are indented, and
    // trailing spaces are trimmed before the case-blind compare.
    if (start == std::string::npos || start == 0) continue;  // features are indented
    line = line.substr(start);
    line = line.substr(0, line.find_last_not_of(' ') + 1);
    if (strcasecmp(line.c_str(), "UTF8") == 0) return true;
  }
  return false;
}

}  // namespace net
