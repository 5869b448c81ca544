/*
 * Finds the build folder two levels above the running executable's real path, and files under it.
 */
#include "tests/support/build_tree.h"

namespace fs = std::filesystem;

namespace test {

fs::path buildTree() {
  return fs::canonical("/proc/self/exe").parent_path().parent_path();
}

fs::path builtFile(std::string_view relative) {
  return buildTree() / relative;
}

}  // namespace test
