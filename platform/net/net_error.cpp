/*
 * Builds the rt::Error values that the FTP and HTTP code report, and the English sentences they
 * carry. netError wraps rt::makeError and stores the libcurl code as the sub code. The rest of the
 * helpers turn sizes, server replies and libcurl codes into wording. replyCode and refusedForGood
 * read the three-digit FTP reply code at the head of an error's description.
 */
#include "platform/net/net_error.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>

#include "platform/rt/strings.h"
#include "platform/rt/transform.h"

namespace net {

rt::Error netError(std::string subSystem, int genCode, int code, std::string operation,
                   std::string description, std::string fileName) {
  rt::Error error = rt::makeError(genCode, std::move(subSystem), std::move(operation),
                                  std::move(description), std::move(fileName));
  // The sub code carries the libcurl (or stream-defined) code, which Error() returns.
  error.subCode = code;
  return error;
}

namespace {

std::string bytes(int64_t count) {
  // The picture groups the digits in threes; the trimming removes the padding the picture leaves.
  return rt::AllTrim(rt::Transform(rt::Value(static_cast<double>(count)), "999,999,999,999,999"));
}

}  // namespace

bool connectionClosed(int code) {
  return code == CURLE_PARTIAL_FILE || code == CURLE_RECV_ERROR || code == CURLE_GOT_NOTHING ||
         code == CURLE_SEND_ERROR;
}

int replyCode(const rt::Error& error) {
  const std::string& text = error.description;
  // Needs three digits and then a blank or a dash, as in "550 No such file" or "550-". "Timed out"
  // gives 0, and std::stoi only ever sees three digits.
  if (text.size() < 4 || (text[3] != ' ' && text[3] != '-') ||
      !std::all_of(text.begin(), text.begin() + 3, [](unsigned char c) { return std::isdigit(c); }))
    return 0;
  return std::stoi(text.substr(0, 3));
}

bool refusedForGood(const rt::Error& error) {
  // FTP reply codes of 500 and above are permanent refusals; 0, meaning no reply, is not one.
  return replyCode(error) >= 500;
}

namespace {

std::string toldFor(ToldSize told, const std::string& name) {
  // Announcement, and any value outside the listed sources, uses the "announced" wording.
  switch (told.source) {
    case SizeSource::Listing:
      return bytes(told.bytes) + " bytes it listed for " + name;
    case SizeSource::SizeAnswer:
      return bytes(told.bytes) + " bytes its SIZE answer gave for " + name;
    case SizeSource::Announcement:
      break;
  }
  return bytes(told.bytes) + " bytes it announced for " + name;
}

}  // namespace

std::string shortDownload(const std::string& name, int64_t received, ToldSize told) {
  return "The server sent " + bytes(received) + " of the " + toldFor(told, name);
}

std::string longDownload(const std::string& name, ToldSize told) {
  return "The server sent more than the " + toldFor(told, name);
}

std::string droppedDownload(const std::string& name, int64_t received, ToldSize told) {
  // Without a told size (negative bytes) no total is named, giving "The connection closed after
  // 1,000 bytes of name".
  return "The connection closed after " + bytes(received) +
         (told.bytes >= 0 ? " of the " + toldFor(told, name) : " bytes of " + name);
}

std::string shortStore(const std::string& name, int64_t sent, ToldSize stored) {
  // The sentence starts in lowercase, and the source defaults to "SIZE answer" for anything but
  // Listing.
  return "the server holds " + bytes(stored.bytes) + " of the " + bytes(sent) + " bytes sent to " +
         name + (stored.source == SizeSource::Listing ? " (its listing)" : " (its SIZE answer)");
}

std::string curlFailureWords(int code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "the server's name could not be found";
    case CURLE_COULDNT_CONNECT:
      return "the server could not be reached";
    case CURLE_LOGIN_DENIED:
      return "the server refused the user name or the password";
    case CURLE_REMOTE_ACCESS_DENIED:
      return "the server refused access";
    case CURLE_OPERATION_TIMEDOUT:
      return "the server did not answer in time";
    case kServerClosedSession:
      return "the server closed the session";
    case CURLE_FTP_WEIRD_PASS_REPLY:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
    case CURLE_WEIRD_SERVER_REPLY:
      return "the server gave an answer the program does not understand";
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_ACCEPT_TIMEOUT:
    case CURLE_FTP_PORT_FAILED:
      return "the server's data connection could not be opened";
    case CURLE_FTP_COULDNT_SET_TYPE:
      return "the server refused binary transfers";
    case CURLE_FTP_COULDNT_RETR_FILE:
    case CURLE_REMOTE_FILE_NOT_FOUND:
      return "the server does not give the file";
    case CURLE_UPLOAD_FAILED:
      return "the server refused the upload";
    case CURLE_REMOTE_DISK_FULL:
      return "the server's disk is full";
    case CURLE_QUOTE_ERROR:
      return "the server refused the command";
    case CURLE_FILESIZE_EXCEEDED:
      return "the file is larger than the server said";
    case CURLE_URL_MALFORMAT:
      return "the server address is not valid";
    case CURLE_OUT_OF_MEMORY:
      return "the program ran out of memory";
    default:
      // Codes not listed split into dropped connections and other failures by connectionClosed.
      return connectionClosed(code) ? "the connection to the server closed"
                                    : "the FTP request failed";
  }
}

std::string stalledTransfer(const Timeouts& timeouts) {
  // For example, a lowSpeed of 1 and a stall of 30 seconds give "less than 1 bytes a second for 30
  // seconds".
  return "The transfer stalled: less than " + bytes(timeouts.lowSpeed) + " bytes a second for " +
         std::to_string(timeouts.stall.count()) + " seconds";
}

}  // namespace net
