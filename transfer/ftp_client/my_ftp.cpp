/*
 * Wraps net::CFtp for the client window. Each remote request runs through request(): it posts
 * SendingRequest to the owner's status line, runs the CFtp call, copies CFtp's last error into
 * lastError_ and posts RequestComplete. Every status post also processes pending window events, so
 * the window repaints between steps. The free functions turn a libcurl code into the program's
 * code or text, and FailureText builds a box's message from an rt::Error, taking the action's
 * words from the error's operation.
 */
#include "transfer/ftp_client/my_ftp.h"

#include <cctype>

#include <curl/curl.h>

#include <QCoreApplication>
#include <string_view>

#include "platform/gui/app.h"
#include "platform/net/net_error.h"
#include "platform/net/server_address.h"
#include "platform/rt/code_page.h"

namespace transfer {

// Goes through the program's App object where one exists, and falls back to Qt's own event
// processing where none was made.
void processPendingEvents() {
  if (gui::App* app = gui::App::GetAppObject())
    app->Exec(1);
  else
    QCoreApplication::processEvents();
}

std::string statusText(int code) {
  switch (code) {
    case ResolvingName:
      return "Resolving Name ... ";
    case NameResolved:
      return "Name resolved";
    case ConnectingToServer:
      return "Connecting to Server ... ";
    case ConnectedToServer:
      return "Connected to Server";
    case SendingRequest:
      return "Sending Request ... ";
    case RequestSent:
      return "Request sent";
    case ReceivingResponse:
      return "Receiving response ...";
    case ResponseReceived:
      return "Response received";
    case CtlResponseReceived:
      return "CTL Response received";
    case Prefetch:
      return "Prefetch";
    case ClosingConnection:
      return "Closing Connection ...";
    case ConnectionClosed:
      return "Connection closed";
    case HandleCreated:
      return "Handle created";
    case HandleClosing:
      return "Closing handle ...";
    case RequestComplete:
      return "Request complete";
    case Redirect:
      return "Redirect";
    default:
      return "Unkown FTP Status";
  }
}

// Codes below CURL_LAST go to libcurl first, and libcurl's "Unknown error" counts as no text. So 0
// gives "", CURLE_LOGIN_DENIED gives libcurl's sentence, and 12015 gives "Internet Error 12015".
std::string FtpErrorText(uint32_t code) {
  if (code == 0) return "";
  if (code < CURL_LAST) {
    const std::string text = rt::fromLocale(curl_easy_strerror(static_cast<CURLcode>(code)));
    if (text != "Unknown error") return text;
  }
  return "Internet Error " + std::to_string(code);
}

// Program codes pass through first, and a code net::connectionClosed accepts becomes 12030 before
// the switch, whatever libcurl kind it has. Any code the switch does not name counts as a server's
// reply, 12003; CURLE_LOGIN_DENIED gives 12015.
int ProgramErrorCode(int code) {
  if (code == 0 || code >= 12000) return code;
  if (net::connectionClosed(code)) return 12030;  // the connection was aborted
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return 12002;
    case CURLE_URL_MALFORMAT:
      return 12005;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return 12007;
    case CURLE_LOGIN_DENIED:
      return 12015;
    case CURLE_WRITE_ERROR:  // the local file of a transfer
    case CURLE_READ_ERROR:
      return kInvalidOperation;
    case CURLE_ABORTED_BY_CALLBACK:
      return 12017;
    case CURLE_COULDNT_CONNECT:
      return 12029;
    case CURLE_FILESIZE_EXCEEDED:  // ended by the program: more than the server told
      return 12030;
    case CURLE_OUT_OF_MEMORY:
    case CURLE_FAILED_INIT:
      return 12004;
    default:  // a reply of the server's
      return 12003;
  }
}

namespace {

// What the failed operation did, in words; "" where it is not known.
std::string action(const rt::Error& error) {
  // Matched on the failed operation's name, and the first match gives the words; the error's
  // general code decides only when no name matches.
  static const std::pair<std::string_view, const char*> kActions[] = {
      {"ConnectRemote", "connect to"},
      {"Directory", "list"},
      {"SetCurDir", "open the folder"},
      {"DeleteFile", "delete"},
      {"RenameFile", "rename"},
      {"CreateDir", "create the folder"},
      {"RemoveDir", "remove the folder"},
      {"GetFile", "receive"},
      {"PutFile", "send"}};
  for (const auto& [operation, words] : kActions)
    if (error.operation == operation) return words;
  // Any other step of a transfer (the upload's own: UploadReplacing, UnusedUploadName).
  if (error.genCode == rt::EG_READ) return "receive";
  if (error.genCode == rt::EG_WRITE) return "send";
  return "";
}

}  // namespace

// Adds the action and file only when the action is known and the text is a server reply, a
// download's own sentence, a lowercase fragment or a timeout. Example: operation "DeleteFile",
// file "a.txt" and text "550 No such file" give "Could not delete a.txt: 550 No such file".
std::string FailureText(const rt::Error& error) {
  const std::string words = action(error);
  const std::string& text = error.description;
  const auto letter = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // An FTP reply line is three digits and then a space, or a dash on the first line of a
  // multi-line reply; at least one more character must follow.
  const bool reply = text.size() > 4 && std::isdigit(letter(0)) && std::isdigit(letter(1)) &&
                     std::isdigit(letter(2)) && (text[3] == ' ' || text[3] == '-');
  // A download's own sentences ("The connection closed after ...") name no action.
  const bool download = error.operation == "GetFile" && !text.starts_with("Cannot ");
  // A text that begins in lowercase is taken as words that are no sentence of their own.
  const bool fragment = !text.empty() && std::islower(letter(0));
  if (words.empty() ||
      !(reply || download || fragment || error.subCode == CURLE_OPERATION_TIMEDOUT))
    return text;  // no action known, or the text names its own
  std::string why = text;
  // Only a capital followed by a lowercase letter is lowered, so "Connection timed out" becomes
  // "connection timed out" while "FTP ..." keeps its capitals.
  if (why.size() > 1 && std::isupper(letter(0)) && std::islower(letter(1)))
    why[0] = static_cast<char>(std::tolower(letter(0)));  // a sentence's first word
  const std::string subject = error.fileName.empty() ? "" : " " + error.fileName;
  return "Could not " + words + subject + ": " + why;
}

MyFtp::MyFtp(FtpStatusLine* owner, std::string agent, int port)
    : owner_(owner), agent_(std::move(agent)), port_(port) {}

// The owner may be null; pending events are processed either way.
void MyFtp::InternetStatus(int code) {
  if (owner_) owner_->FTPStatus(statusText(code));
  processPendingEvents();
}

// Code 0 clears the last error; any other code becomes an FTP-subsystem error with the general
// code EG_ARG.
void MyFtp::Error(int code, std::string text, std::string operation, std::string fileName) {
  Error(code == 0 ? rt::Error{}
                  : net::netError(net::kFtpSubSystem, rt::EG_ARG, code, std::move(operation),
                                  std::move(text), std::move(fileName)));
}

// The status is posted before the call so the status line shows it while CFtp works. The error is
// taken after every call, so lastError_ holds what CFtp reports for this request and not an
// earlier one.
template <class Call>
auto MyFtp::request(Call&& call) {
  InternetStatus(SendingRequest);
  auto result = call();
  Error(CFtp::LastError());
  InternetStatus(RequestComplete);
  return result;
}

void MyFtp::Proxy(std::string proxy) {
  SetProxy(std::move(proxy));
}

void MyFtp::SetPassive(bool passive) {
  CFtp::SetPassive(passive);
}

void MyFtp::SetTimeouts(net::Timeouts timeouts) {
  CFtp::SetTimeouts(timeouts);
}

bool MyFtp::ConnectRemote(const std::string& server, const std::string& user,
                          const std::string& password, const net::FtpProgress& progress) {
  // A server named without its own port gets port_. An address that does not parse fails here,
  // before any status is posted or any connect is tried.
  const auto address = net::ParseServerAddress(server, port_);
  if (!address) {
    Error(CURLE_URL_MALFORMAT, "Invalid server address " + server, "ConnectRemote", server);
    return false;
  }
  InternetStatus(ConnectingToServer);
  const bool connected =
      CFtp::ConnectRemote(address->host, user, password, address->port, progress);
  Error(CFtp::LastError());
  if (!connected) {
    lastError_.fileName = server;  // as typed, its port too
    return false;
  }
  // ConnectedToServer is posted only after a connect that succeeded.
  InternetStatus(ConnectedToServer);
  return true;
}

void MyFtp::CloseRemote() {
  // Checked before closing, since the session is no longer connected afterwards; closing an
  // unconnected session leaves the status line untouched.
  const bool connected = IsConnected();
  if (connected) InternetStatus(ClosingConnection);
  CFtp::CloseRemote();
  if (connected) InternetStatus(ConnectionClosed);
}

bool MyFtp::SetCurDir(const net::RemoteName& folder) {
  return request([&] { return CFtp::SetCurDir(folder); });
}

std::vector<net::FtpEntry> MyFtp::Directory(const net::RemoteName& pattern) {
  return request([&] { return CFtp::Directory(pattern); });
}

net::Presence MyFtp::Holds(const net::RemoteName& name) {
  return request([&] { return CFtp::Holds(name); });
}

bool MyFtp::DeleteFile(const net::RemoteName& name) {
  return request([&] { return CFtp::DeleteFile(name); });
}

bool MyFtp::RenameFile(const net::RemoteName& from, const net::RemoteName& to) {
  return request([&] { return CFtp::RenameFile(from, to); });
}

bool MyFtp::CreateDir(const net::RemoteName& name) {
  return request([&] { return CFtp::CreateDir(name); });
}

bool MyFtp::RemoveDir(const net::RemoteName& name) {
  return request([&] { return CFtp::RemoveDir(name); });
}

bool MyFtp::GetFile(const net::RemoteName& remote, const std::filesystem::path& local,
                    const net::FtpProgress& progress, int64_t expectedSize) {
  return request([&] { return CFtp::GetFile(remote, local, progress, expectedSize); });
}

bool MyFtp::PutFile(const std::filesystem::path& local, const net::RemoteName& remote,
                    const net::FtpProgress& progress) {
  return request([&] { return CFtp::PutFile(local, remote, progress); });
}

}  // namespace transfer
