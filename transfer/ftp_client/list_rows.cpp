#include "transfer/ftp_client/list_rows.h"

#include "platform/rt/dates.h"

namespace transfer {
namespace {

template <class Entry>
std::vector<ListingEntry> convert(const std::vector<Entry>& entries) {
  std::vector<ListingEntry> listing;
  listing.reserve(entries.size());
  for (const Entry& e : entries)
    listing.push_back({e.name, static_cast<int64_t>(e.size), e.date, e.time, e.attributes});
  return listing;
}

}  // namespace

std::vector<ListingEntry> toListing(const std::vector<rt::DirEntry>& local) {
  return convert(local);
}

std::vector<ListingEntry> toListing(const std::vector<net::FtpEntry>& remote) {
  return convert(remote);
}

std::vector<ListRow> GetDir(const std::vector<ListingEntry>& listing) {
  std::optional<ListRow> parent;
  std::vector<ListRow> folders, files;
  for (const ListingEntry& entry : listing) {
    if (entry.attributes.find('D') == std::string::npos) {
      files.push_back({entry.name, entry.size, entry.date, entry.time, entry.attributes});
    } else if (entry.name.starts_with("..")) {
      parent = ListRow{"[..]", std::nullopt, entry.date, entry.time, entry.attributes};
    } else if (!entry.name.starts_with('.')) {
      const bool bracketed = entry.name.find('[') != std::string::npos;
      folders.push_back({bracketed ? entry.name : "[" + entry.name + "]", std::nullopt, entry.date,
                         entry.time, entry.attributes});
    }
  }
  std::vector<ListRow> rows;
  rows.reserve(1 + folders.size() + files.size());
  rows.push_back(parent.value_or(ListRow{"[..]", std::nullopt, rt::Today(), rt::Time(), "D"}));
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
  return "..." + std::string(path.substr(path.size() - limit - 1));
}

}  // namespace transfer
