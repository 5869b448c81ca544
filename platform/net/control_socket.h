#pragma once
// The control connection of an FTP session below libcurl: its replies read where libcurl no
// longer reads them, commands sent on a connection libcurl has let go while it stood in step,
// and its end awaited.
//
// A connection ends before the next to its server begins: one that is let go (QUIT sent, or a
// transfer stopped while the server still drains its data) is closed for writing and kept
// until the server closes it; a new connection to that server first waits, within a bound,
// for that close, so that a server that allows one connection an address serves it.

#include <curl/curl.h>

#include <chrono>
#include <string>

#include "platform/net/ftp_curl.h"

namespace net {

// Reads what the server sends into replies until the last command sent has its final reply,
// the connection closes or the wait is over. Whether the reply came.
bool readOwedReply(curl_socket_t socket, FtpReplies& replies, std::chrono::milliseconds wait);

// Sends one command line ("DELE /Vorna/a.zip.tmp") and reads its final reply into replies,
// within the wait. Whether it was answered.
bool sendCommand(curl_socket_t socket, const std::string& line, FtpReplies& replies,
                 std::chrono::milliseconds wait);

// Lets a connection to `server` ("host:port") go: no more commands; it is closed once the
// server has closed it, or when the next connection to that server no longer waits.
void endLater(curl_socket_t socket, const std::string& server);

// Waits, within the bound, until the server has closed each connection to it let go by
// endLater, and closes them. Whether there was one.
bool awaitEnded(const std::string& server,
                std::chrono::milliseconds bound = std::chrono::seconds(15));

}  // namespace net
