/*
 * Talks to an FTP control connection directly. readOwedReply gathers whole reply lines until the
 * FtpReplies count the last command answered, and sendCommand sets the upper-cased verb in them
 * before it reads. endLater and awaitEnded share one locked list of half-closed connections keyed
 * by "host:port": endLater adds to it, and awaitEnded takes out a server's connections, waits for
 * each to close and closes it.
 */
#include "platform/net/control_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <vector>

namespace net {
namespace {

using Clock = std::chrono::steady_clock;

// Never negative, so poll gets 0 (no wait) rather than a negative wait once the time is over.
int msLeft(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

// Reads and drops what the server still sends until it closes the connection; whether it did
// before `end`.
bool closedBy(curl_socket_t socket, Clock::time_point end) {
  for (;;) {
    pollfd ready{socket, POLLIN, 0};
    if (poll(&ready, 1, msLeft(end)) <= 0) return false;
    char buffer[4096];
    // Poll said something is ready, so this does not block; 0 (a close) and an error both count as
    // closed.
    if (recv(socket, buffer, sizeof buffer, MSG_DONTWAIT) <= 0) return true;
  }
}

struct Ending {
  curl_socket_t socket;
  std::string server;
};

std::mutex endingLock;
std::vector<Ending> ending;  // connections let go that their servers have not closed yet

}  // namespace

bool readOwedReply(curl_socket_t socket, FtpReplies& replies, std::chrono::milliseconds wait) {
  const auto end = Clock::now() + wait;
  std::string received;
  while (!replies.answered()) {
    pollfd ready{socket, POLLIN, 0};
    if (msLeft(end) <= 0 || poll(&ready, 1, msLeft(end)) <= 0) return false;
    char buffer[1024];
    const ssize_t got = recv(socket, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    received.append(buffer, static_cast<std::size_t>(got));
    // Only whole lines reach replies; a partial line waits in `received` for its newline, and is
    // dropped with it once the reply is complete.
    for (std::size_t eol; (eol = received.find('\n')) != std::string::npos;) {
      replies.take(received.substr(0, eol + 1));
      received.erase(0, eol + 1);
    }
  }
  return true;
}

bool sendCommand(curl_socket_t socket, const std::string& line, FtpReplies& replies,
                 std::chrono::milliseconds wait) {
  // With no space, find gives npos and the whole line is the verb: "dele /a" gives "DELE", and
  // "PWD" stays "PWD".
  std::string verb = line.substr(0, line.find(' '));
  for (char& c : verb) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  replies.command = verb;
  replies.lastError.clear();
  const std::string sent = line + "\r\n";
  // A short send counts as a failure; MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
  if (send(socket, sent.data(), sent.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(sent.size()))
    return false;
  return readOwedReply(socket, replies, wait);
}

void endLater(curl_socket_t socket, const std::string& server) {
  shutdown(socket, SHUT_WR);  // the server ends the session once it has done with it
  std::lock_guard lock(endingLock);
  // Those whose servers closed them meanwhile go now.
  std::erase_if(ending, [](const Ending& kept) {
    // With now as the end, each kept socket is polled without waiting, so this sweep does not
    // block on a server still sending.
    if (!closedBy(kept.socket, Clock::now())) return false;
    ::close(kept.socket);
    return true;
  });
  ending.push_back({socket, server});
}

bool awaitEnded(const std::string& server, std::chrono::milliseconds bound) {
  std::vector<curl_socket_t> own;
  {
    std::lock_guard lock(endingLock);
    // The lock is held only while the list is taken; the waits below run without it.
    std::erase_if(ending, [&](const Ending& kept) {
      if (kept.server != server) return false;
      own.push_back(kept.socket);
      return true;
    });
  }
  const auto end = Clock::now() + bound;
  for (const curl_socket_t socket : own) {
    // All sockets share one deadline, so a later one gets only what the earlier ones left; each is
    // closed whether or not its server closed it in time.
    closedBy(socket, end);
    ::close(socket);
  }
  return !own.empty();
}

}  // namespace net
