#pragma once
// The folders the program keeps inside the data folder: "DnLoad\" holds the town archive the
// back-up makes and sends, "Merge\" the archives downloaded for the merge, and "Merge\Tmp\" the
// tables of the archive being merged. Each takes the data folder with its closing backslash
// ("C:\Taxes\") and gives the folder with its own.

#include <string>
#include <string_view>

namespace tables {

std::string DownloadFolder(std::string_view dataFolder);   // "C:\Taxes\DnLoad\"
std::string MergeFolder(std::string_view dataFolder);      // "C:\Taxes\Merge\"
std::string MergeWorkFolder(std::string_view dataFolder);  // "C:\Taxes\Merge\Tmp\"

}  // namespace tables
