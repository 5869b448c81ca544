#pragma once
// What every FTP request of a session (CFtp) on libcurl shares: where and as whom to log in,
// the URL of a remote path, the common options, the names on the wire and the server's
// replies that make error texts.
//
// Names inside the program are code page 1252. A server that announces UTF8 in FEAT gets
// "OPTS UTF8 ON" and its names in UTF-8; any other server gets them in the code page.

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/net/timeouts.h"

namespace net {

// Where and as whom a connection logs in, and how it speaks.
struct FtpEndpoint {
  std::string host;
  int port = 21;
  std::string user;
  std::string password;
  std::string proxy;
  bool passive = true;
  Timeouts timeouts;
  bool utf8 = false;  // the server takes and gives names in UTF-8
};

// A name as the server gets it, and a name the server gave as the program keeps it ("?" for
// what the code page lacks).
std::string toWire(const std::string& name, bool utf8);
std::string fromWire(const std::string& name, bool utf8);
// A host file name as the server's name: none where the server speaks the code page and the
// page cannot hold it.
std::optional<std::string> hostToWire(const std::string& host, bool utf8);

// A remote name or path: a name inside the program (code page 1252), converted for the
// server, or the server's own bytes as a listing gave them (Wire), passed on unchanged, so a
// name the program cannot show still reaches its file.
class RemoteName {
 public:
  // A name inside the program stands for a remote name wherever one is asked for.
  RemoteName(std::string name) : text_(std::move(name)) {}
  RemoteName(const char* name) : text_(name) {}
  static RemoteName Wire(std::string bytes);

  std::string wire(bool utf8) const { return isWire_ ? text_ : toWire(text_, utf8); }
  std::string shown(bool utf8) const { return isWire_ ? fromWire(text_, utf8) : text_; }
  bool empty() const { return text_.empty(); }

 private:
  std::string text_;
  bool isWire_ = false;
};

// The server's reply lines of one request (libcurl hands them to the header function), and
// the commands they answer.
struct FtpReplies {
  std::string lastError;           // the last 4xx or 5xx line no later command or reply followed
  std::vector<std::string> lines;  // every line, kept only while `keep` is set
  bool keep = false;
  int64_t size = -1;    // the size a SIZE reply ("213 5000") told
  bool opened = false;  // the server opened a transfer's data (125 or 150): a STOR made its file
  std::string command;  // the verb of the last command sent ("SIZE")
  std::vector<std::pair<std::string, std::string>> finals;  // each command's verb, final reply
  bool outOfStep = false;  // a reply only a transfer gets came to another command
  // The size a RETR's opening reply told ("150 ... (5000 bytes)."); -1 where it told none.
  int64_t announced = -1;

  // Takes one line the server sent.
  void take(std::string line);
  // The final reply to the last command of this verb; "" when none came.
  std::string replyTo(std::string_view verb) const;
  // Whether the last command sent has had its final reply.
  bool answered() const { return !finals.empty() && finals.back().first == command; }
  // The server's 421 ("closing control connection"), when it gave one; "" otherwise.
  std::string closing() const;
};

// The URL of an absolute remote path in the server's bytes; "" when the host is not a valid
// one.
std::string ftpUrl(const FtpEndpoint& endpoint, const std::string& wirePath);

using CurlList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// Sets the options every request has: the URL, the account, time-outs, passive or active
// mode, the proxy, the reply log and the error buffer; and the commands to send before the
// transfer (in the server's bytes; "OPTS UTF8 ON" first for a UTF-8 server), which `quotes`
// keeps alive.
void setCommonOptions(CURL* curl, const FtpEndpoint& endpoint, const std::string& url,
                      char* errorBuffer, FtpReplies& replies,
                      const std::vector<std::string>& commands, CurlList& quotes);

// Makes a download ask the file's size first (SIZE, whose refusal is no failure; the reply
// fills FtpReplies::size) and take the data to its end, whatever that size: libcurl would stop
// at it and call the file whole. `commands` keeps the request alive.
void askSize(CURL* curl, const std::string& wirePath, CurlList& commands);

// The code a failed request keeps: libcurl's, but a server's 421 kServerClosedSession (libcurl
// gives it its time-out's code, or none where a command may be refused).
int requestCode(CURLcode code, const FtpReplies& replies);

// Whether the client's own time-out ended a request: libcurl gives a server's 421 ("Service not
// available, closing control connection") the same code.
bool timedOut(CURLcode code, const FtpReplies& replies);

// The text of a failure: the server's own reply where it gave one (its names as the program
// keeps them), else the program's words for what happened (curlFailureWords, a stall's).
std::string failureText(CURLcode code, const char* errorBuffer, const FtpReplies& replies,
                        bool utf8, const Timeouts& timeouts);

// Whether a FEAT reply announces UTF8.
bool announcesUtf8(const std::vector<std::string>& featReply);

}  // namespace net
