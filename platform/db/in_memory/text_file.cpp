#include "platform/db/in_memory/text_file.h"

#include <unistd.h>

#include <cerrno>

#include "platform/rt/error.h"

namespace db {
namespace {

constexpr std::size_t kBlock = 64 * 1024;
constexpr char kEndOfFile = 0x1A;

// Where the first line end (CR, LF or Ctrl-Z) at or after from lies; npos when none does.
std::size_t findLineEnd(const std::string& text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) < 0x20 && (c == '\n' || c == '\r' || c == kEndOfFile))
      return i;
  }
  return std::string::npos;
}

[[noreturn]] void osFailure(int genCode, const char* operation, const std::string& fileName) {
  rt::raise(rt::osError(genCode, "BASE", operation, fileName));
}

}  // namespace

LineReader::LineReader(int fd, std::size_t maxLength, std::string fileName, const char* operation)
    : fd_(fd), maxLength_(maxLength), fileName_(std::move(fileName)), operation_(operation) {}

bool LineReader::fill() {
  buffer_.erase(0, start_);
  start_ = 0;
  if (end_) return false;
  const std::size_t had = buffer_.size();
  buffer_.resize(had + kBlock);
  ssize_t got;
  do {
    got = ::read(fd_, buffer_.data() + had, kBlock);
  } while (got < 0 && errno == EINTR);
  if (got < 0) osFailure(rt::EG_READ, operation_, fileName_);
  buffer_.resize(had + static_cast<std::size_t>(got));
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
  if (stopped_) return false;
  for (std::size_t from = 0;;) {  // from: where the search goes on, after start_
    const std::size_t stop = findLineEnd(buffer_, start_ + from);
    // A CR at the end of what is read may be the first half of CR LF: read on first.
    if (stop != std::string::npos && (buffer_[stop] != '\r' || stop + 1 < buffer_.size() || end_))
      return take(line, stop);
    const std::size_t pending = buffer_.size() - start_;
    // Refused before its end is read, so that memory stays bounded (one more for a CR).
    if (pending > maxLength_ + 1) {
      ++lineNumber_;
      tooLong();
    }
    from = stop != std::string::npos ? stop - start_ : pending;
    if (!fill() && stop == std::string::npos) {  // the last line has no end
      if (pending == 0) return false;
      ++lineNumber_;
      if (pending > maxLength_) tooLong();
      line.assign(buffer_, start_, pending);
      start_ = buffer_.size();
      return true;
    }
  }
}

// The line up to the end character at stop; past CR LF as one end.
bool LineReader::take(std::string& line, std::size_t stop) {
  ++lineNumber_;
  if (stop - start_ > maxLength_) tooLong();
  line.assign(buffer_, start_, stop - start_);
  const char end = buffer_[stop];
  start_ = stop + 1;
  if (end == '\r' && start_ < buffer_.size() && buffer_[start_] == '\n') ++start_;
  stopped_ = end == kEndOfFile;
  return true;
}

LineWriter::LineWriter(int fd, std::string fileName, const char* operation)
    : fd_(fd), fileName_(std::move(fileName)), operation_(operation) {
  if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0)
    osFailure(rt::EG_WRITE, operation_, fileName_);
}

void LineWriter::line(std::string_view text) {
  pending_.append(text);
  pending_.append("\r\n");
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
