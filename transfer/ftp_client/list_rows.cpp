/*
 * Turns local and server folder listings into ListingEntry values, and those into the rows the two
 * lists show, with small helpers for sizes and folder boxes. A server name's bytes become a shown
 * name and a host name through readServerName, chosen by whether the server announced UTF-8 or the
 * bytes themselves form UTF-8. Each entry keeps its real name, so the rows GetDir builds carry it
 * to the commands while showing only the program's text.
 */
#include "transfer/ftp_client/list_rows.h"

#include "platform/rt/code_page.h"
#include "platform/rt/dates.h"

namespace transfer {

// Example: with utf8 false, bytes that are valid UTF-8 are still read as UTF-8; only bytes that
// are not give a Guessed name, whose host form is the code-page reading converted to UTF-8.
ServerName readServerName(const std::string& wire, bool utf8) {
  if (utf8 || rt::isUtf8(wire))
    return {rt::utf8ToAnsi(wire), wire,
            rt::pageHolds(wire) ? NameShown::AsItIs : NameShown::Unshowable};
  return {wire, rt::ansiToUtf8(wire), NameShown::Guessed};
}

std::vector<ListingEntry> toListing(const std::vector<rt::DirEntry>& local) {
  std::vector<ListingEntry> listing;
  listing.reserve(local.size());
  for (const rt::DirEntry& e : local)
    listing.push_back({e.name, static_cast<int64_t>(e.size), e.date, e.time, e.attributes,
                       e.hostName, e.hostName,
                       rt::pageHolds(e.hostName) ? NameShown::AsItIs : NameShown::Unshowable});
  return listing;
}

std::vector<ListingEntry> toListing(const std::vector<net::FtpEntry>& remote, bool utf8) {
  std::vector<ListingEntry> listing;
  listing.reserve(remote.size());
  for (const net::FtpEntry& e : remote) {
    ServerName name = readServerName(e.wire, utf8);
    listing.push_back({std::move(name.shown), e.size, e.date, e.time, e.attributes, e.wire,
                       std::move(name.host), name.how});
  }
  return listing;
}

std::vector<ListRow> GetDir(const std::vector<ListingEntry>& listing) {
  std::optional<ListRow> parent;
  std::vector<ListRow> folders, files;
  for (const ListingEntry& entry : listing) {
    // Any entry without "D" is a file and keeps its size; folder rows get none.
    if (entry.attributes.find('D') == std::string::npos) {
      files.push_back({entry.name, entry.size, entry.date, entry.time, entry.attributes,
                       entry.realName(), entry.hostName(), entry.shown});
    } else if (entry.name.starts_with("..")) {
      parent = ListRow{"[..]", std::nullopt, entry.date, entry.time, entry.attributes, ".."};
    } else if (!entry.name.starts_with('.')) {
      const bool bracketed = entry.name.find('[') != std::string::npos;
      folders.push_back({bracketed ? entry.name : "[" + entry.name + "]", std::nullopt, entry.date,
                         entry.time, entry.attributes, entry.realName(), entry.hostName(),
                         entry.shown});
    }
  }
  std::vector<ListRow> rows;
  rows.reserve(1 + folders.size() + files.size());
  // The parent row is always first, so "[..]" is there even when the listing has no ".." entry.
  rows.push_back(
      parent.value_or(ListRow{"[..]", std::nullopt, rt::Today(), rt::Time(), "D", ".."}));
  rows.insert(rows.end(), folders.begin(), folders.end());
  rows.insert(rows.end(), files.begin(), files.end());
  return rows;
}

int64_t GetSize(const std::vector<ListingEntry>& listing, std::string_view name) {
  for (const ListingEntry& entry : listing)
    if (entry.name.starts_with(name)) return entry.size;
  return 0;
}

std::string ShortenPath(std::string_view path, std::size_t limit) {
  if (path.size() <= limit) return std::string(path);
  // Example: "/home/user/docs" with limit 5 keeps its last 6 characters, giving "...r/docs", which
  // is longer than the limit.
  return "..." + std::string(path.substr(path.size() - limit - 1));
}

}  // namespace transfer
