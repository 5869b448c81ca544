#pragma once
// A file name split into drive, path, name and extension, each readable and assignable.
//
// "C:\Taxes\Dave.DBF": Drive "C:", Path "\Taxes\", FileName "Dave", Extension ".DBF".
// A network name "\\server\share\dir\Dave.DBF" has an empty Drive and the Path
// "\\server\share\dir\": Path alone names the network folder, and a Drive filled in
// later gives "C:\\server\share\dir\", which maps as "C:\server\share\dir\".
// Assigned values are kept as given except that a non-empty Path gets a closing backslash,
// a Drive gets its colon ("C" -> "C:") and an Extension its dot ("DBF" -> ".DBF").

#include <string>
#include <string_view>

namespace rt {

class FileSpec {
 public:
  FileSpec() = default;
  explicit FileSpec(std::string_view name) { FullPath(name); }

  const std::string& Drive() const { return drive_; }
  const std::string& Path() const { return path_; }
  const std::string& FileName() const { return fileName_; }
  const std::string& Extension() const { return extension_; }
  std::string FullPath() const { return drive_ + path_ + fileName_ + extension_; }

  void Drive(std::string_view drive);
  void Path(std::string_view path);
  // A name with a dot also sets the extension ("Dave.DBF" -> "Dave" and ".DBF").
  void FileName(std::string_view name);
  void Extension(std::string_view extension);
  void FullPath(std::string_view name);

  // True when the file exists (found without regard to letter case).
  bool Find() const;

 private:
  std::string drive_, path_, fileName_, extension_;
};

}  // namespace rt
