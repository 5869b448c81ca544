#pragma once
// The working files an upload made on a server and has not seen go, noted beside the local
// archive ("Middleton.zip.uploading") before each store, so that the next upload of that
// archive to that server removes them, or stores over one the server will not delete: after a
// kill, the only files on the server the program knows as its own. A line of the note counts
// only where it names this account and server and one of the archive's own working names in
// its folder; other lines are kept as they stand and never acted on.

#include <filesystem>
#include <string>
#include <vector>

namespace transfer {

class UploadNote {
 public:
  // The note of uploads of `local` by `account` ("user@host:port"), whose working files may
  // be `workingNames` (folder and name, the server's bytes).
  UploadNote(const std::filesystem::path& local, std::string account,
             std::vector<std::string> workingNames);

  // The working files noted as the upload's own.
  const std::vector<std::string>& own() const { return own_; }
  bool isOwn(const std::string& working) const;
  void add(const std::string& working);
  void drop(const std::string& working);

 private:
  void write() const;

  std::filesystem::path path_;
  std::string account_;
  std::vector<std::string> workingNames_;
  std::vector<std::string> own_;
  std::vector<std::string> otherLines_;
};

}  // namespace transfer
