#pragma once
// The error value of a failed FTP or HTTP request: the request's own code (libcurl's, or the
// window's invalid-operation code) as sub code, its text as description.

#include <string>

#include "platform/rt/error.h"

namespace net {

inline constexpr const char* kFtpSubSystem = "FTP";
inline constexpr const char* kHttpSubSystem = "HTTP";

// genCode is the run time's general code of the kind of operation (open, read, write).
rt::Error netError(std::string subSystem, int genCode, int code, std::string operation,
                   std::string description, std::string fileName = {});

}  // namespace net
