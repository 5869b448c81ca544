#pragma once
// The error value of a failed FTP or HTTP request: the request's own code (libcurl's, or the
// window's invalid-operation code) as sub code, its text as description.

#include <cstdint>
#include <string>

#include "platform/net/timeouts.h"
#include "platform/rt/error.h"

namespace net {

inline constexpr const char* kFtpSubSystem = "FTP";
inline constexpr const char* kHttpSubSystem = "HTTP";

// The code of a request the server ended with a 421 ("Service not available, closing control
// connection"), which libcurl gives its time-out's code: the server dropped the session.
inline constexpr int kServerClosedSession = 12111;

// genCode is the run time's general code of the kind of operation (open, read, write).
rt::Error netError(std::string subSystem, int genCode, int code, std::string operation,
                   std::string description, std::string fileName = {});

// Whether a libcurl code means that the connection closed under a transfer (the server went
// away or dropped the data connection), rather than a reply or a local failure.
bool connectionClosed(int code);

// The reply code of a failure the server gave in words ("550 ..."); 0 for the program's own.
int replyCode(const rt::Error& error);
// Whether a failure is a refusal the server will give again: its reply a 5xx.
bool refusedForGood(const rt::Error& error);

// Where a size the program quotes came from: the folder's listing, the server's SIZE answer,
// or the opening reply of the transfer itself ("150 ... (5000 bytes).").
enum class SizeSource { Listing, SizeAnswer, Announcement };

// A size the server told, and how.
struct ToldSize {
  int64_t bytes = -1;  // -1: none
  SizeSource source = SizeSource::Listing;
};

// How a download that did not bring the size the server told is told, byte counts with the
// locale's thousands separators:
//   "The server sent 5,000 of the 10,000 bytes it listed for Town.zip"   (it ended the file)
//   "The server sent more than the 10,000 bytes its SIZE answer gave for Town.zip"
//   "The server sent more than the 10,000 bytes it announced for Town.zip"
//   "The connection closed after 5,000 of the 10,000 bytes it listed for Town.zip" (no size:
//                                                                  "after 5,000 bytes of")
std::string shortDownload(const std::string& name, int64_t received, ToldSize told);
std::string longDownload(const std::string& name, ToldSize told);
std::string droppedDownload(const std::string& name, int64_t received, ToldSize told);
// An upload the server did not keep whole:
//   "the server holds 1,000 of the 300,000 bytes sent to Town.zip.tmp (its SIZE answer)"
std::string shortStore(const std::string& name, int64_t sent, ToldSize stored);

// A libcurl failure in the program's words, for a code that carries no reply of the server:
// "the connection to the server closed", never the library's own sentence or a system's
// error number.
std::string curlFailureWords(int code);

// How a transfer that the stall bound ended is told:
//   "The transfer stalled: less than 1,024 bytes a second for 60 seconds"
std::string stalledTransfer(const Timeouts& timeouts);

}  // namespace net
