/*
 * Reads and writes text files line by line over a raw descriptor, in 64 KiB blocks. LineReader
 * keeps a buffer plus the index where its unread bytes start. next looks for the next LF, refills
 * through fill, drops a CR before the LF and raises EG_LIMIT for an overlong line. LineWriter
 * empties the file when it is built and ends each line with CR LF. It writes its buffer once the
 * buffer reaches a block, and the rest goes out only through flush.
 */
#include "platform/db/text_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/rt/error.h"

namespace db {
namespace {

constexpr std::size_t kBlock = 64 * 1024;

// Raises the current errno as description and OS code, naming the file and operation. It never
// returns.
[[noreturn]] void osFailure(int genCode, const char* operation, const std::string& fileName) {
  rt::Error error;
  error.genCode = genCode;
  error.subSystem = "BASE";
  error.operation = operation;
  error.description = std::strerror(errno);
  error.fileName = fileName;
  error.osCode = errno;
  rt::raise(std::move(error));
}

}  // namespace

LineReader::LineReader(int fd, std::size_t maxLength, std::string fileName, const char* operation)
    : fd_(fd), maxLength_(maxLength), fileName_(std::move(fileName)), operation_(operation) {}

bool LineReader::fill() {
  if (end_) return false;
  // Consumed bytes are dropped first so that the pending ones start at zero, which next relies on
  // when it resumes its search.
  buffer_.erase(0, start_);
  start_ = 0;
  const std::size_t had = buffer_.size();
  buffer_.resize(had + kBlock);
  ssize_t got;
  do {
    got = ::read(fd_, buffer_.data() + had, kBlock);
  } while (got < 0 && errno == EINTR);
  if (got < 0) osFailure(rt::EG_READ, operation_, fileName_);
  buffer_.resize(had + static_cast<std::size_t>(got));
  // A zero-byte read marks the end of the file, and every later call returns false at once.
  end_ = got == 0;
  return !end_;
}

void LineReader::tooLong() const {
  rt::raise(rt::EG_LIMIT, "BASE", operation_,
            "line " + std::to_string(lineNumber_) + " is longer than " +
                std::to_string(maxLength_) + " characters",
            fileName_);
}

bool LineReader::next(std::string& line) {
  std::size_t lf;
  std::size_t from = start_;
  while ((lf = buffer_.find('\n', from)) == std::string::npos) {
    const std::size_t pending = buffer_.size() - start_;
    // Refused before its end is read, so that memory stays bounded (one more for a CR).
    if (pending > maxLength_ + 1) {
      ++lineNumber_;
      tooLong();
    }
    if (!fill()) {
      // At the end of the file, nothing pending means there are no more lines. Otherwise the last
      // line had no LF and is returned whole.
      if (pending == 0) return false;
      ++lineNumber_;
      if (pending > maxLength_) tooLong();
      line.assign(buffer_, start_, pending);
      start_ = buffer_.size();
      return true;
    }
    from = pending;  // fill() moved the pending bytes to the front
  }
  ++lineNumber_;
  // A CR just before the LF is dropped, so "ab\r\n" gives "ab".
  const std::size_t stop = lf > start_ && buffer_[lf - 1] == '\r' ? lf - 1 : lf;
  if (stop - start_ > maxLength_) tooLong();
  line.assign(buffer_, start_, stop - start_);
  start_ = lf + 1;
  return true;
}

LineWriter::LineWriter(int fd, std::string fileName, const char* operation)
    : fd_(fd), fileName_(std::move(fileName)), operation_(operation) {
  // The file starts empty: it is truncated and rewound to offset 0.
  if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0)
    osFailure(rt::EG_WRITE, operation_, fileName_);
}

void LineWriter::line(std::string_view text) {
  pending_.append(text);
  pending_.append("\r\n");
  // Text below a block stays buffered until a later line or flush writes it.
  if (pending_.size() >= kBlock) flush();
}

void LineWriter::flush() {
  std::size_t done = 0;
  while (done < pending_.size()) {
    const ssize_t wrote = ::write(fd_, pending_.data() + done, pending_.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) osFailure(rt::EG_WRITE, operation_, fileName_);
    done += static_cast<std::size_t>(wrote);
  }
  pending_.clear();
}

}  // namespace db
