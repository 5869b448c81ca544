#pragma once
// Rows of the FTP client's two file lists, made from folder listings: the parent row "[..]"
// first, then the folders as "[name]", then the files, each group in listing order.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/ftp_listing.h"
#include "platform/rt/date.h"
#include "platform/rt/files.h"

namespace transfer {

// One entry of a folder listing, local or remote; a folder's attributes hold "D". The name
// is the program's text (code page 1252: "?" for a character it lacks); `real` is the name
// as its side holds it, which every command acts on: the host's file name, or the server's
// bytes. Empty where the two are one.
struct ListingEntry {
  std::string name;
  int64_t size = 0;
  rt::Date date;
  std::string time;
  std::string attributes;
  std::string real{};
  bool shownExactly = true;  // the name shows the real one as it is
  const std::string& realName() const { return real.empty() ? name : real; }
};

std::vector<ListingEntry> toListing(const std::vector<rt::DirEntry>& local);
// utf8: the server names its files in UTF-8.
std::vector<ListingEntry> toListing(const std::vector<net::FtpEntry>& remote, bool utf8);

// One row as a list shows it, with its entry's real name ("docs" for "[docs]").
struct ListRow {
  std::string name;             // "[name]" for a folder, "[..]" for the parent
  std::optional<int64_t> size;  // none for a folder, shown "<Dir>"
  rt::Date date;
  std::string time;
  std::string attributes;
  std::string real{};
  bool shownExactly = true;
  const std::string& realName() const { return real.empty() ? name : real; }
};

// The rows of a listing. Folders whose names begin with "." are left out; one that begins
// with ".." gives the parent row its date, time and attributes (else they are today's, the
// time now and "D"). A name that already holds "[" is not bracketed again.
std::vector<ListRow> GetDir(const std::vector<ListingEntry>& listing);

// The size of the first entry whose name begins with `name`, or 0.
int64_t GetSize(const std::vector<ListingEntry>& listing, std::string_view name);

// A folder as its box shows it: longer than `limit` characters, "..." and its last
// limit + 1 characters.
std::string ShortenPath(std::string_view path, std::size_t limit);

}  // namespace transfer
