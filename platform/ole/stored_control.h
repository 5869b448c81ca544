#pragma once
// Controls stored in OLE compound files: class name and design-time values.

#include <filesystem>
#include <string>

namespace ole {

// Where a stored control lives: compound file, storage and sub-storage.
struct OleAppDocStorage {
  std::string fileName;
  std::string storage;
  std::string subStorage;
};

// A stored object: the class of the control and its design-time values as "name=value" lines.
struct StoredControl {
  std::string className;
  std::string values;
};

// Writes the object into a new compound file (stream "Contents" of the sub-storage).
void writeStoredControl(const std::filesystem::path& file, const OleAppDocStorage& where,
                        const StoredControl& control);
// Reads it back. Raises an open error (rt::RuntimeError) when the file, the storages or the
// stream are missing or the stream names no class.
StoredControl readStoredControl(const std::filesystem::path& file, const OleAppDocStorage& where);

}  // namespace ole
