#pragma once
// Line-by-line reading and buffered writing of text files on an open file descriptor.
// Failures raise rt::RuntimeError naming the operation and the file.

#include <cstddef>
#include <string>
#include <string_view>

namespace db {

// Lines end in CR LF, LF or CR; the last line may have no end, and a Ctrl-Z (the old end of
// file mark) ends the text. A line longer than the limit is a limit error.
class LineReader {
 public:
  LineReader(int fd, std::size_t maxLength, std::string fileName, const char* operation);
  // The next line without its end; false at the end of the file.
  bool next(std::string& line);

 private:
  bool fill();
  bool take(std::string& line, std::size_t stop);
  [[noreturn]] void tooLong() const;

  int fd_;
  std::size_t maxLength_;
  std::string fileName_;
  const char* operation_;
  std::string buffer_;
  std::size_t start_ = 0;
  bool end_ = false;
  bool stopped_ = false;  // at a Ctrl-Z
  int lineNumber_ = 0;
};

// Writes a file anew from its start (nothing of what it held stays): lines, each followed by
// CR LF, collected and written in large blocks.
class LineWriter {
 public:
  LineWriter(int fd, std::string fileName, const char* operation);
  void line(std::string_view text);
  // Writes what is pending; called by the last line's owner before the file closes.
  void flush();

 private:
  int fd_;
  std::string fileName_;
  const char* operation_;
  std::string pending_;
};

}  // namespace db
