#pragma once
// Rows of an FTP folder listing, parsed from the server's LIST output.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rt/date.h"

namespace net {

struct FtpEntry {
  std::string name;  // as listed; CFtp::Directory gives it as the program keeps it
  int64_t size = 0;
  rt::Date date;
  std::string time;        // "hh:mm:ss"
  std::string attributes;  // "D" for a folder, "A" for a file
  std::string wire;        // the name as the server listed it, byte for byte
  bool isFolder() const { return attributes == "D"; }
};

// Longest listing line read; a longer one is not a listing line.
inline constexpr std::size_t kMaxListLine = 4096;

// One line of a LIST reply in Unix ("-rw-r--r-- 1 o g 5 Dec 14 06:44 name") or DOS
// ("12-14-26  06:44AM  5 name") style. Lines that are neither ("total 12") give nothing.
// Unix dates without a year take the latest year that does not put them after today.
// Reads in one pass over the line: the text comes from the server and is not trusted.
std::optional<FtpEntry> parseListLine(std::string_view line, rt::Date today);

// Every entry of a LIST reply, "." and ".." included where the server lists them (they
// carry the folder's and its parent's dates). Lines that cannot be read are skipped and
// counted in `skipped` and kept in `unreadLines` (blank lines and the "total" line are neither).
std::vector<FtpEntry> parseListing(std::string_view text, rt::Date today, int* skipped = nullptr,
                                   std::vector<std::string>* unreadLines = nullptr);

// Whether a server that compares names without regard to letter case may take two names (its
// bytes) for one file: they fold alike under Unicode's full case folding ("ZÜRICH" and
// "zürich", "STRASSE" and "Straße") read as the program reads a server's names (UTF-8 where
// the bytes form it, else code page 1252) or, where the names are not UTF-8 (a server that does
// not announce UTF8: utf8 false), read as code page 1252.
bool namesFoldAlike(std::string_view a, std::string_view b, bool utf8);

// Whether a folder whose listing gave these entries and unread lines may hold a file of this
// name (the server's bytes): an entry whose name folds alike (namesFoldAlike), or a line that
// could not be read and holds the name so folded. utf8: the server announced UTF8; without
// it, the names are compared both ways.
bool mayHold(const std::vector<FtpEntry>& entries, const std::vector<std::string>& unreadLines,
             std::string_view wire, bool utf8 = false);

}  // namespace net
