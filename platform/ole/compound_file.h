#pragma once
// OLE compound files (structured storage) on libgsf: storages holding sub-storages and streams.

#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace ole {

// Writes a compound file holding one stream, reached through the storages named in path (the
// last name is the stream's). An existing file is replaced.
void writeCompoundStream(const std::filesystem::path& file, std::span<const std::string> path,
                         const std::string& data);

// The stream at path, or nothing when a storage or the stream is missing. A missing file or one
// that is no compound file raises an open error (rt::RuntimeError).
std::optional<std::string> readCompoundStream(const std::filesystem::path& file,
                                              std::span<const std::string> path);

}  // namespace ole
