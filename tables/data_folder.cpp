/*
 * Builds the program's working folders by appending fixed names to a data folder that already ends
 * in a backslash.
 */
#include "tables/data_folder.h"

namespace tables {

std::string DownloadFolder(std::string_view dataFolder) {
  return std::string(dataFolder) + "DnLoad\\";
}

std::string MergeFolder(std::string_view dataFolder) {
  return std::string(dataFolder) + "Merge\\";
}

std::string MergeWorkFolder(std::string_view dataFolder) {
  return MergeFolder(dataFolder) + "Tmp\\";
}

}  // namespace tables
