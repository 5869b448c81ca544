#pragma once
// Files of the build tree the running test belongs to, found from the test's own executable
// (every test program lives in <build>/tests/), so a copied build tree uses its own.
//
//   run(test::builtFile("tools/merge/taxsync-merge").string());

#include <filesystem>
#include <string_view>

namespace test {

// The build folder: the parent of the folder holding the running test program.
std::filesystem::path buildTree();
// A built file by its path inside the build folder.
std::filesystem::path builtFile(std::string_view relative);

}  // namespace test
