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

// genCode is the run time's general code of the kind of operation (open, read, write).
rt::Error netError(std::string subSystem, int genCode, int code, std::string operation,
                   std::string description, std::string fileName = {});

// Whether a libcurl code means that the connection closed under a transfer (the server went
// away or dropped the data connection), rather than a reply or a local failure.
bool connectionClosed(int code);

// How a download that did not bring the size the listing gave is told, byte counts with the
// locale's thousands separators:
//   "The server sent 5,000 of the 10,000 bytes it listed for Town.zip"   (it ended the file)
//   "The server sent more than the 10,000 bytes it listed for Town.zip"
//   "The connection closed after 5,000 of the 10,000 bytes of Town.zip"  (listed < 0: "after
//                                                                          5,000 bytes of")
std::string shortDownload(const std::string& name, int64_t received, int64_t listed);
std::string longDownload(const std::string& name, int64_t listed);
std::string droppedDownload(const std::string& name, int64_t received, int64_t listed);

// How a transfer that the stall bound ended is told:
//   "The transfer stalled: less than 1,024 bytes a second for 60 seconds"
std::string stalledTransfer(const Timeouts& timeouts);

}  // namespace net
