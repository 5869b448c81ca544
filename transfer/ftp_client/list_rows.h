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

// How a name shows its real one.
enum class NameShown {
  AsItIs,      // the shown name is the real one
  Unshowable,  // code page 1252 lacks characters of it: "?" stands for each
  Guessed,     // a server that does not say how it writes names gave bytes that are no
               // UTF-8: read in code page 1252, which may not be how the server means them
};

// A name a server gave (its own bytes), as the program reads it: shown, as a host file name
// (UTF-8), and how the shown name stands for it. A server that announces UTF8 names in
// UTF-8; one that does not may still, and bytes that form UTF-8 are read so.
struct ServerName {
  std::string shown;
  std::string host;
  NameShown how = NameShown::AsItIs;
};
ServerName readServerName(const std::string& wire, bool utf8);

// One entry of a folder listing, local or remote; a folder's attributes hold "D". The name
// is the program's text (code page 1252); `real` is the name as its side holds it, which
// every command acts on: the host's file name, or the server's bytes; `host` is the real
// name in UTF-8 as the program reads it (the file a download makes, the name a tip shows).
// Empty where they are the name itself.
struct ListingEntry {
  std::string name;
  int64_t size = 0;
  rt::Date date;
  std::string time;
  std::string attributes;
  std::string real{};
  std::string host{};
  NameShown shown = NameShown::AsItIs;
  const std::string& realName() const { return real.empty() ? name : real; }
  const std::string& hostName() const { return host.empty() ? realName() : host; }
};

std::vector<ListingEntry> toListing(const std::vector<rt::DirEntry>& local);
// utf8: the server announces UTF-8 names.
std::vector<ListingEntry> toListing(const std::vector<net::FtpEntry>& remote, bool utf8);

// One row as a list shows it, with its entry's names ("docs" for "[docs]").
struct ListRow {
  std::string name;             // "[name]" for a folder, "[..]" for the parent
  std::optional<int64_t> size;  // none for a folder, shown "<Dir>"
  rt::Date date;
  std::string time;
  std::string attributes;
  std::string real{};
  std::string host{};
  NameShown shown = NameShown::AsItIs;
  const std::string& realName() const { return real.empty() ? name : real; }
  const std::string& hostName() const { return host.empty() ? realName() : host; }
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
