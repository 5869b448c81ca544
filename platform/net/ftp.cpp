#include "platform/net/ftp.h"

#include <curl/curl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/net/command_text.h"
#include "platform/net/control_socket.h"
#include "platform/net/net_error.h"
#include "platform/net/part_file.h"
#include "platform/rt/code_page.h"
#include "platform/rt/files.h"
#include "platform/rt/paths.h"

namespace net {
namespace {

void initLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void* newHandle() {
  initLibrary();
  return curl_easy_init();
}

void freeHandle(void* handle) {
  curl_easy_cleanup(handle);
}

CURLM* newMulti() {
  initLibrary();
  return curl_multi_init();
}

void freeMulti(CURLM* multi) {
  curl_multi_cleanup(multi);
}

// How long a request waits for the server between two looks at its progress function (when
// it has one: so a progress window shows and its Cancel answers while nothing comes).
constexpr int kProgressPollMs = 100;
constexpr int kQuietPollMs = 1000;

// How long a reply the server still owes is waited for before its connection is given up: the
// final reply of a transfer stopped after its last byte, or of one whose data the server broke
// off while the connection stands ("451 Failure writing to local file.").
constexpr std::chrono::milliseconds kOwedReplyWait{2000};
constexpr std::chrono::milliseconds kBrokenTransferWait{1000};

// How often, and how far apart, a new connection is asked for while the server still counts
// the one before.
constexpr int kCountedTries = 20;
constexpr std::chrono::milliseconds kCountedPause{100};

// A folder listing larger than this is refused.
constexpr std::size_t kMaxListing = 8 << 20;

size_t appendText(char* data, size_t size, size_t count, void* text) {
  auto& listing = *static_cast<std::string*>(text);
  if (listing.size() + size * count > kMaxListing) return 0;  // ends the transfer
  listing.append(data, size * count);
  return size * count;
}

size_t discard(char*, size_t size, size_t count, void*) {
  return size * count;
}

// Where a download goes, and the sizes it was told. It takes the file as the server holds it
// when the transfer starts: the size the transfer's opening reply announces, else its SIZE
// answer, else the caller's (a listing read earlier); no more bytes, and no fewer.
struct Download {
  PartFile* file = nullptr;
  int64_t listed = -1;                  // the caller's size; -1: none
  const FtpReplies* replies = nullptr;  // with the sizes the server told at the transfer
  bool tooLarge = false;
  bool writeFailed = false;

  // The size it must bring; -1: none told, the data decides.
  ToldSize expected() const {
    if (replies && replies->announced >= 0) return {replies->announced, SizeSource::Announcement};
    if (replies && replies->size >= 0) return {replies->size, SizeSource::SizeAnswer};
    return {listed, SizeSource::Listing};
  }
};

size_t writeDownload(char* data, size_t size, size_t count, void* target) {
  auto& download = *static_cast<Download*>(target);
  const auto length = static_cast<int64_t>(size * count);
  const int64_t limit = download.expected().bytes;
  if (limit >= 0 && download.file->Written() + length > limit) {
    download.tooLarge = true;
    return 0;  // ends the transfer
  }
  if (!download.file->Write(data, size * count)) {
    download.writeFailed = true;
    return 0;
  }
  return size * count;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A folder's absolute path without the final "/" (but the root).
std::string folder(std::string path) {
  if (path.size() > 1 && path.ends_with('/')) path.pop_back();
  return path;
}

// A refusal that says the file is not there: 550 (file unavailable) or the server's own "no
// such file"; not one that tells of a refusal of the name (permission, access, a mode), which
// may be given of a file that is there.
bool saysNotThere(const std::string& reply) {
  std::string text = reply;
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* refusal :
       {"permission", "denied", "not allowed", "forbidden", "access", "privilege"})
    if (text.find(refusal) != std::string::npos) return false;
  return reply.starts_with("550") || text.find("no such file") != std::string::npos;
}

std::string systemText(const std::filesystem::path& path) {
  const std::string why = rt::systemErrorText(errno);
  return rt::windowsPath(path) + ": " + why;
}

}  // namespace

// One libcurl request on the session's connection.
struct CFtp::Request {
  std::string path;  // absolute remote path in the server's bytes; a trailing "/" names a folder
  bool noBody = false;
  std::vector<std::string> quote{};  // raw commands sent after login, in the server's bytes
  // Raw commands sent last, each only once the one before is accepted; a refusal ends the
  // request (CURLE_QUOTE_ERROR) and keeps the connection.
  std::vector<std::string> chain{};
  std::string* listing = nullptr;
  Download* download = nullptr;
  std::FILE* upload = nullptr;
  int64_t uploadSize = 0;
  const FtpProgress* progress = nullptr;
  long timeLimit = 0;             // seconds for the whole request; 0: none
  FtpReplies* replies = nullptr;  // where the server's replies go, when the caller reads them
};

CFtp::CFtp() : curl_(newHandle(), freeHandle), multi_(newMulti(), freeMulti) {}

CFtp::~CFtp() {
  endSpare();
  multi_.reset();  // closes the connection while the members its socket functions use live
}

bool CFtp::ConnectRemote(const std::string& host, const std::string& user,
                         const std::string& password, int port, const FtpProgress& progress) {
  begin("ConnectRemote", rt::EG_OPEN, host);
  CloseRemote();
  endpoint_.host = host;
  endpoint_.user = user;
  endpoint_.password = password;
  endpoint_.port = port;
  endpoint_.utf8 = false;
  if (const auto field = unfitEndpointField(endpoint_)) {
    fail(CURLE_URL_MALFORMAT, unfitValueText(*field));
    CloseRemote();
    return false;
  }
  connected_ = true;  // lets run() go; undone on failure
  // "*": a server that knows no FEAT is no failure.
  FtpReplies features;
  features.keep = true;
  Request login{
      .path = "/", .noBody = true, .quote = {"*FEAT"}, .progress = &progress, .replies = &features};
  if (!run(login)) {
    CloseRemote();
    return false;
  }
  endpoint_.utf8 = announcesUtf8(features.lines);
  char* entry = nullptr;
  // A PWD that names no folder ('257 "" is current') names none.
  loginFolderKnown_ = curl_easy_getinfo(curl_.get(), CURLINFO_FTP_ENTRY_PATH, &entry) == CURLE_OK &&
                      entry && *entry;
  if (loginFolderKnown_) currentDir_ = folder(absolute("/" + std::string(entry)));
  return true;
}

void CFtp::CloseRemote() {
  endSpare();
  multi_.reset(newMulti());  // closes the connection (QUIT where it stands in step)
  curl_.reset(newHandle());
  connected_ = false;
  loginFolderKnown_ = false;
  endpoint_.password.assign(endpoint_.password.size(), '\0');
  endpoint_.password.clear();
  currentDir_ = "/";
}

std::vector<FtpEntry> CFtp::Directory(const RemoteName& pattern, const FtpProgress& progress) {
  begin("Directory", rt::EG_READ, pattern);
  if (!checkName(pattern)) return {};
  const std::string path = wire(pattern.empty() ? RemoteName("*") : pattern);
  const std::size_t slash = path.rfind('/');
  subject_ = fromWire(folder(path.substr(0, slash + 1)), endpoint_.utf8);  // the folder listed
  std::string mask = fromWire(path.substr(slash + 1), endpoint_.utf8);
  if (mask.empty()) mask = "*";
  std::string text;
  FtpReplies replies;
  Request list{.path = path.substr(0, slash + 1),
               .listing = &text,
               .progress = &progress,
               .timeLimit = static_cast<long>(endpoint_.timeouts.listing.count()),
               .replies = &replies};
  unreadLines_.clear();
  const auto start = std::chrono::steady_clock::now();
  if (!run(list)) {
    const int code = lastError_.subCode;
    // A listing ends at its time limit, or earlier when it stalls (a stall's own words).
    const bool overTime = std::chrono::steady_clock::now() - start >= endpoint_.timeouts.listing;
    if (code == CURLE_WRITE_ERROR)
      fail(code, "The folder listing is larger than " + std::to_string(kMaxListing >> 20) + " MiB");
    else if (timedOut_ && overTime)
      fail(code, "The folder listing took longer than " +
                     std::to_string(endpoint_.timeouts.listing.count()) + " seconds");
    else if (timedOut_)
      fail(code, "The folder listing stalled: " + lastError_.description);
    return {};
  }
  // libcurl takes a 450 to LIST for an empty folder: a refusal, not an empty listing.
  if (!replies.lastError.empty()) {
    fail(CURLE_REMOTE_ACCESS_DENIED, replies.lastError);
    return {};
  }
  std::vector<FtpEntry> entries;
  for (auto& entry : parseListing(text, rt::Date::today(), nullptr, &unreadLines_)) {
    entry.name = fromWire(entry.wire, endpoint_.utf8);
    if (rt::wildcardMatch(mask, entry.name)) entries.push_back(std::move(entry));
  }
  return entries;
}

bool CFtp::GetFile(const RemoteName& remote, const std::filesystem::path& local,
                   const FtpProgress& progress, int64_t expectedSize) {
  begin("GetFile", rt::EG_READ, remote);
  if (!checkName(remote)) return false;
  auto made = PartFile::Create(local);
  if (!made.ok()) return failLocal(CURLE_WRITE_ERROR, made.error().description, local);
  const std::unique_ptr<PartFile> file = std::move(made).value();
  Download download{.file = file.get(), .listed = expectedSize};
  // The caller is told the size the download takes, once the server has told it.
  FtpProgress told;
  if (progress)
    told = [&](int64_t done, int64_t total) {
      const int64_t taken = download.expected().bytes;
      return progress(done, taken >= 0 ? taken : total);
    };
  FtpReplies replies;
  Request get{.path = wire(remote), .download = &download, .progress = &told, .replies = &replies};
  bool ok = run(get);
  const ToldSize expected = download.expected();
  if (download.tooLarge)
    ok = fail(CURLE_FILESIZE_EXCEEDED, longDownload(subject_, expected));
  else if (download.writeFailed)
    ok = failLocal(CURLE_WRITE_ERROR, file->Error(), local);
  else if (!ok && connectionClosed(lastError_.subCode))
    ok = fail(lastError_.subCode, droppedDownload(subject_, file->Written(), expected));
  else if (ok && expected.bytes >= 0 && file->Written() != expected.bytes)
    ok = fail(CURLE_PARTIAL_FILE, shortDownload(subject_, file->Written(), expected));
  if (file->Finish(ok) || !ok) return ok;
  return failLocal(CURLE_WRITE_ERROR, file->Error(), local);
}

Presence CFtp::Holds(const RemoteName& remote) {
  begin("Holds", rt::EG_READ, remote);
  if (!checkName(remote)) return {};
  return presence(wire(remote));
}

Presence CFtp::presence(const std::string& wirePath, bool* withoutSize) {
  if (withoutSize) *withoutSize = false;
  // "*": a refusal is an answer, and keeps the connection. SIZE needs the image type on some
  // servers. No request done: a drop, a 421, a time-out, no answer.
  const auto ask = [this](std::vector<std::string> commands, FtpReplies& replies) {
    Request request{.path = "/", .noBody = true, .quote = std::move(commands), .replies = &replies};
    return run(request);
  };
  // A refusal that answers nothing: the failure, in the server's words.
  const auto noAnswer = [this](const std::string& refusal) {
    fail(CURLE_QUOTE_ERROR, refusal.empty() ? "The server's SIZE answer gave no size"
                                            : fromWire(refusal, endpoint_.utf8));
    return Presence{};
  };
  FtpReplies sized;
  if (!ask({"*TYPE I", "*SIZE " + wirePath}, sized)) return {};
  if (sized.size >= 0) return {Presence::There, sized.size};
  const std::string sizeReply = sized.replyTo("SIZE");
  if (saysNotThere(sizeReply)) return {Presence::NotThere};
  // SIZE refused for good for this name, which says nothing of another: MDTM is asked of it,
  // and the listing gives the size of a file that is there. A passing refusal is no answer.
  if (!sizeReply.starts_with('5')) return noAnswer(sizeReply.starts_with('2') ? "" : sizeReply);
  FtpReplies dated;
  if (!ask({"*MDTM " + wirePath}, dated)) return {};
  const std::string dateReply = dated.replyTo("MDTM");
  if (dateReply.starts_with("213")) {
    if (withoutSize) *withoutSize = true;
    const Presence inListing = listed(wirePath);
    lastError_ = {};
    return {Presence::There, inListing.there() ? inListing.size : -1};
  }
  if (saysNotThere(dateReply)) return {Presence::NotThere};
  if (!dateReply.starts_with('5')) return noAnswer(sizeReply);
  // Neither command answers, now or later: the folder's listing, read now, is the server's
  // only word on the file.
  if (withoutSize) *withoutSize = true;
  return listed(wirePath);
}

bool CFtp::PutFile(const std::filesystem::path& local, const RemoteName& remote,
                   const FtpProgress& progress) {
  begin("PutFile", rt::EG_WRITE, remote);
  putMadeFile_ = false;
  if (!checkName(remote)) return false;
  File file(std::fopen(local.c_str(), "rb"));
  std::error_code ec;
  const auto size = std::filesystem::file_size(local, ec);
  if (!file || ec) return failLocal(CURLE_READ_ERROR, "Cannot read " + systemText(local), local);
  FtpReplies replies;
  Request put{.path = wire(remote),
              .upload = file.get(),
              .uploadSize = static_cast<int64_t>(size),
              .progress = &progress,
              .replies = &replies};
  const bool sent = run(put);
  putMadeFile_ = sent || replies.opened;
  if (!sent) return false;
  // The server must hold the whole file: as its SIZE answer tells, else its listing.
  bool withoutSize = false;
  const Presence held = presence(put.path, &withoutSize);
  if (held.unknown()) return false;  // no answer: the store is unknown
  lastError_ = {};  // a size no listing shows, or a file not found, leave the size unknown
  const ToldSize stored{held.size, withoutSize ? SizeSource::Listing : SizeSource::SizeAnswer};
  if (stored.bytes >= 0 && stored.bytes != put.uploadSize)
    return fail(CURLE_PARTIAL_FILE, shortStore(subject_, put.uploadSize, stored));
  return true;
}

Presence CFtp::listed(const std::string& wirePath) {
  const std::size_t slash = wirePath.rfind('/');
  std::string text;
  FtpReplies replies;
  Request list{.path = wirePath.substr(0, slash + 1),
               .listing = &text,
               .timeLimit = static_cast<long>(endpoint_.timeouts.listing.count()),
               .replies = &replies};
  if (!run(list)) return {};
  // libcurl takes a 450 to LIST for an empty folder: no answer for a file.
  if (!replies.lastError.empty()) {
    fail(CURLE_REMOTE_ACCESS_DENIED, replies.lastError);
    return {};
  }
  const std::string name = wirePath.substr(slash + 1);
  std::vector<std::string> unread;
  for (const auto& entry : parseListing(text, rt::Date::today(), nullptr, &unread)) {
    if (entry.wire != name) continue;
    if (entry.attributes.find('D') != std::string::npos) return {Presence::There};
    return {Presence::There, entry.size};
  }
  if (std::ranges::any_of(unread, [&](const std::string& line) { return line.ends_with(name); })) {
    fail(CURLE_WEIRD_SERVER_REPLY, "The listing line of " + subject_ + " could not be read");
    return {};
  }
  return {Presence::NotThere};
}

bool CFtp::DeleteFile(const RemoteName& remote) {
  begin("DeleteFile", rt::EG_WRITE, remote);
  return checkName(remote) && command({"DELE " + wire(remote)});
}

bool CFtp::RenameFile(const RemoteName& from, const RemoteName& to) {
  begin("RenameFile", rt::EG_WRITE, from);
  if (!checkName(from) || !checkName(to)) return false;
  return command({"RNFR " + wire(from), "RNTO " + wire(to)}, nullptr, Sequence::Chained);
}

bool CFtp::CreateDir(const RemoteName& remote) {
  begin("CreateDir", rt::EG_CREATE, remote);
  return checkName(remote) && command({"MKD " + wire(remote)});
}

bool CFtp::RemoveDir(const RemoteName& remote) {
  begin("RemoveDir", rt::EG_WRITE, remote);
  return checkName(remote) && command({"RMD " + wire(remote)});
}

bool CFtp::SetCurDir(const RemoteName& remote) {
  begin("SetCurDir", rt::EG_OPEN, remote);
  if (!checkName(remote)) return false;
  const std::string path = folder(wire(remote));
  if (!command({"CWD " + path})) return false;
  currentDir_ = path;
  return true;
}

RemoteName CFtp::Path(const RemoteName& remote) const {
  return RemoteName::Wire(wire(remote));
}

std::string CFtp::wire(const RemoteName& remote) const {
  return absolute(remote.wire(endpoint_.utf8));
}

// "." and ".." resolved; a final "/" is kept.
std::string CFtp::absolute(const std::string& remote) const {
  const std::string path = remote.starts_with('/') ? remote : currentDir_ + "/" + remote;
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string result;
  for (const auto& part : parts) result += "/" + part;
  if (result.empty() || path.ends_with('/')) result += "/";
  return result;
}

bool CFtp::run(Request& request) {
  timedOut_ = false;
  if (!connected_) return fail(CURLE_COULDNT_CONNECT, "Not connected");
  const std::string address = ftpUrl(endpoint_, request.path);
  if (address.empty()) return fail(CURLE_URL_MALFORMAT, "Invalid server address " + endpoint_.host);
  char errorText[CURL_ERROR_SIZE] = "";
  FtpReplies ownReplies;
  FtpReplies& replies = request.replies ? *request.replies : ownReplies;
  const FtpReplies asSetUp = replies;
  const bool commandsOnly = !request.listing && !request.download && !request.upload;
  if (!commandsOnly) endSpare();
  long connects = 0;
  lingered_ = false;
  CURLcode code = CURLE_OK;
  if (spare_ != CURL_SOCKET_BAD) {
    code = onSpare(request, replies);
  } else {
    code = perform(request, address, replies, errorText);
    curl_easy_getinfo(curl_.get(), CURLINFO_NUM_CONNECTS, &connects);
  }
  // A connection the server closed while it waited (an idle one, "421 Timeout.") is opened
  // again, once: nothing of the request was done. One it refused while it still counted the
  // one before, ended just now ("421 There are too many connections"), is asked for again a
  // few times, a short pause between.
  const auto unserved = [&] {
    const bool cut = connectionClosed(code) || !replies.closing().empty();
    const bool nothingDone = std::ranges::all_of(
        replies.finals, [](const auto& final) { return final.second.starts_with("421"); });
    return !stoppedByCaller_ && code != CURLE_ABORTED_BY_CALLBACK && cut && nothingDone &&
           (connects == 0 || lingered_);
  };
  for (int again = 0; unserved() && again < (lingered_ ? kCountedTries : 1); ++again) {
    if (again > 0) std::this_thread::sleep_for(kCountedPause);
    dropConnection();
    replies = asSetUp;
    if (request.listing) request.listing->clear();
    if (request.upload) std::rewind(request.upload);
    code = perform(request, address, replies, errorText);
    curl_easy_getinfo(curl_.get(), CURLINFO_NUM_CONNECTS, &connects);
  }
  // A connection that still owes the last command its reply is used again only once that has
  // come; else it is closed.
  if (code != CURLE_OK && !replies.answered() &&
      (controlSocket_ == CURL_SOCKET_BAD ||
       !readOwedReply(controlSocket_, replies, kOwedReplyWait)))
    dropConnection();
  timedOut_ = timedOut(code, replies);
  // Stopped by the caller, whatever failure the library makes of it.
  if (code == CURLE_ABORTED_BY_CALLBACK || (stoppedByCaller_ && code != CURLE_OK)) {
    if (replies.outOfStep || !replies.closing().empty()) dropConnection();
    return fail(CURLE_ABORTED_BY_CALLBACK, kStoppedText);
  }
  if (replies.outOfStep) {
    dropConnection();
    return fail(CURLE_WEIRD_SERVER_REPLY,
                "the server's replies came out of step with the program's commands");
  }
  if (const std::string closed = replies.closing(); !closed.empty()) {
    dropConnection();
    return fail(kServerClosedSession, fromWire(closed, endpoint_.utf8));
  }
  if (code != CURLE_OK)
    return fail(requestCode(code, replies),
                failureText(code, errorText, replies, endpoint_.utf8, endpoint_.timeouts));
  lastError_ = {};
  return true;
}

CURLcode CFtp::perform(Request& request, const std::string& address, FtpReplies& replies,
                       char* errorText) {
  CURL* c = curl_.get();
  curl_easy_reset(c);
  CurlList quotes(nullptr, curl_slist_free_all);
  setCommonOptions(c, endpoint_, address, errorText, replies, request.quote, quotes);
  curl_easy_setopt(c, CURLOPT_NOBODY, request.noBody ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, request.timeLimit);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discard);  // header lines of a NOBODY request
  // The connection's own socket is known, so that a reply it still owes can be read.
  curl_opensocket_callback open = [](void* self, curlsocktype, curl_sockaddr* address) {
    auto& ftp = *static_cast<CFtp*>(self);
    const curl_socket_t socket =
        ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    int port = -1;
    if (address->family == AF_INET)
      port = ntohs(reinterpret_cast<const sockaddr_in*>(&address->addr)->sin_port);
    else if (address->family == AF_INET6)
      port = ntohs(reinterpret_cast<const sockaddr_in6*>(&address->addr)->sin6_port);
    if (port == ftp.endpoint_.port && ftp.endpoint_.proxy.empty()) {
      ftp.lingered_ = awaitEnded(ftp.server()) || ftp.lingered_;  // the one before ends first
      ftp.controlSocket_ = socket;
    }
    return socket;
  };
  // A transfer whose data the server broke off while the connection stands: its reply says
  // why ("451 Failure writing to local file.") before libcurl lets the connection go; in step
  // so, it serves the commands that follow. Any other is let go, and awaited before the next.
  curl_closesocket_callback close = [](void* self, curl_socket_t socket) {
    auto& ftp = *static_cast<CFtp*>(self);
    if (socket != ftp.controlSocket_) return ::close(socket);
    ftp.controlSocket_ = CURL_SOCKET_BAD;
    FtpReplies* running = ftp.running_;
    if (running && running->opened && !running->answered() && !ftp.stoppedByCaller_)
      readOwedReply(socket, *running, kBrokenTransferWait);
    if (running && running->opened && running->answered() && !running->outOfStep &&
        running->closing().empty() && !ftp.stoppedByCaller_ && ftp.spare_ == CURL_SOCKET_BAD) {
      ftp.spare_ = socket;
      return 0;
    }
    endLater(socket, ftp.server());
    return 0;
  };
  curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, open);
  curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, this);
  curl_easy_setopt(c, CURLOPT_CLOSESOCKETFUNCTION, close);
  curl_easy_setopt(c, CURLOPT_CLOSESOCKETDATA, this);
  CurlList chain(nullptr, curl_slist_free_all);
  for (const auto& line : request.chain)
    chain.reset(curl_slist_append(chain.release(), line.c_str()));
  if (chain) curl_easy_setopt(c, CURLOPT_POSTQUOTE, chain.get());
  if (request.listing) {
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, appendText);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, request.listing);
  }
  CurlList sizeQuery(nullptr, curl_slist_free_all);
  if (request.download) {
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, writeDownload);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, request.download);
    request.download->replies = &replies;
    askSize(c, request.path, sizeQuery);
  }
  if (request.upload) {
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READDATA, request.upload);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.uploadSize));
  }
  stoppedByCaller_ = false;
  if (request.progress && *request.progress) {
    curl_xferinfo_callback report = [](void* self, curl_off_t dlTotal, curl_off_t dlNow,
                                       curl_off_t ulTotal, curl_off_t ulNow) -> int {
      auto& ftp = *static_cast<CFtp*>(self);
      const FtpProgress& progress = *ftp.progress_;
      const bool up = ulTotal > 0 || ulNow > 0;
      ftp.stoppedByCaller_ = !progress(up ? ulNow : dlNow, up ? ulTotal : dlTotal);
      return ftp.stoppedByCaller_ ? 1 : 0;
    };
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, report);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
  }
  progress_ = request.progress;
  running_ = &replies;
  const CURLcode code = transfer(request.progress && *request.progress);
  running_ = nullptr;
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
  return code;
}

void CFtp::dropConnection() {
  endSpare();
  if (controlSocket_ != CURL_SOCKET_BAD) shutdown(controlSocket_, SHUT_WR);  // sends no QUIT
  multi_.reset(newMulti());
  controlSocket_ = CURL_SOCKET_BAD;
}

std::string CFtp::server() const {
  return endpoint_.host + ":" + std::to_string(endpoint_.port);
}

CURLcode CFtp::onSpare(const Request& request, FtpReplies& replies) {
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(endpoint_.timeouts.stall);
  const auto refused = [&] {
    const std::string reply = replies.replyTo(replies.command);
    return reply.starts_with('4') || reply.starts_with('5');
  };
  for (const std::string& quoted : request.quote) {
    const bool mayFail = quoted.starts_with('*');
    if (!sendCommand(spare_, mayFail ? quoted.substr(1) : quoted, replies, wait)) {
      endSpare(false);
      return CURLE_SEND_ERROR;
    }
    if (!mayFail && refused()) return CURLE_QUOTE_ERROR;
  }
  for (const std::string& line : request.chain) {
    if (!sendCommand(spare_, line, replies, wait)) {
      endSpare(false);
      return CURLE_SEND_ERROR;
    }
    if (refused()) return CURLE_QUOTE_ERROR;
  }
  return CURLE_OK;
}

void CFtp::endSpare(bool quit) {
  if (spare_ == CURL_SOCKET_BAD) return;
  if (quit) ::send(spare_, "QUIT\r\n", 6, MSG_NOSIGNAL);
  endLater(spare_, server());
  spare_ = CURL_SOCKET_BAD;
}

// Runs the request on the session's connection (kept between requests), looking at the
// progress function often while the server is silent when asked to.
CURLcode CFtp::transfer(bool watched) {
  CURLM* multi = multi_.get();
  CURL* c = curl_.get();
  if (curl_multi_add_handle(multi, c) != CURLM_OK) return CURLE_FAILED_INIT;
  CURLcode result = CURLE_OK;
  for (int running = 1; running > 0;) {
    CURLMcode code = curl_multi_perform(multi, &running);
    if (code == CURLM_OK && running > 0)
      code = curl_multi_poll(multi, nullptr, 0, watched ? kProgressPollMs : kQuietPollMs, nullptr);
    if (code != CURLM_OK) {
      result = CURLE_RECV_ERROR;
      break;
    }
  }
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &left))
    if (message->msg == CURLMSG_DONE) result = message->data.result;
  curl_multi_remove_handle(multi, c);
  return result;
}

bool CFtp::command(std::vector<std::string> commands, FtpReplies* kept, Sequence sequence) {
  FtpReplies ownReplies;
  FtpReplies& replies = kept ? *kept : ownReplies;
  Request request{.path = "/", .noBody = true, .replies = &replies};
  if (sequence == Sequence::Chained) {
    request.chain = commands;
  } else {
    for (const auto& line : commands) request.quote.push_back("*" + line);  // a refusal goes on
  }
  // A chained command refused is told below, in the server's words.
  if (!run(request) && !(sequence == Sequence::Chained && lastError_.subCode == CURLE_QUOTE_ERROR))
    return false;
  for (const auto& line : commands) {
    const std::string verb = line.substr(0, line.find(' '));
    const std::string reply = replies.replyTo(verb);
    if (reply.empty()) return fail(CURLE_WEIRD_SERVER_REPLY, "the server gave no reply to " + verb);
    if (reply[0] == '4' || reply[0] == '5')
      return fail(CURLE_QUOTE_ERROR, fromWire(reply, endpoint_.utf8));
  }
  return true;
}

void CFtp::begin(const char* operation, int genCode, const RemoteName& remote) {
  operation_ = operation;
  genCode_ = genCode;
  subject_ = remote.shown(endpoint_.utf8);
}

bool CFtp::fail(int code, std::string text) {
  lastError_ = netError(kFtpSubSystem, genCode_, code, operation_, std::move(text), subject_);
  return false;
}

bool CFtp::failLocal(int code, std::string text, const std::filesystem::path& local) {
  fail(code, std::move(text));
  lastError_.fileName = rt::windowsPath(local);
  return false;
}

// Refuses names that would break the command line they are sent on.
bool CFtp::checkName(const RemoteName& remote) {
  return fitsCommand(remote.wire(endpoint_.utf8)) ||
         fail(CURLE_URL_MALFORMAT, unfitValueText("The remote name"));
}

}  // namespace net
