#pragma once
// Shared helpers of the database tests: the reference files and small CSV reading.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace dbtest {

inline std::filesystem::path fixture(const std::string& name) {
  return std::filesystem::path(TAXSYNC_SHARED_FIXTURES) / "ntx" / name;
}

inline std::vector<std::string> splitCsv(const std::string& line) {
  std::vector<std::string> cells;
  std::stringstream in(line);
  std::string cell;
  while (std::getline(in, cell, ',')) cells.push_back(cell);
  if (!line.empty() && line.back() == ',') cells.emplace_back();
  return cells;
}

inline std::vector<std::string> readLines(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

}  // namespace dbtest
