// merge_tool <work folder> <data folder>: merges the six tables extracted into the work folder
// into the live tables (with their indexes) of the data folder, as "Merge Files" does for one
// archive, and prints the results text.

#include <chrono>
#include <iostream>
#include <string>

#include "merge/engine.h"
#include "platform/rt/error.h"
#include "platform/rt/paths.h"

namespace {

std::string folder(std::string path) {
  if (!path.empty() && !rt::isPathSeparator(path.back())) path += '/';
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: merge_tool <work folder> <data folder>\n";
    return 2;
  }
  merge::TextMergeView view({}, "Results :");
  merge::MergeEngine engine(view, folder(argv[1]), folder(argv[2]));
  const auto start = std::chrono::steady_clock::now();
  merge::MergeOutcome outcome;
  try {
    outcome = engine.DoMerge();
  } catch (const rt::RuntimeError& e) {
    std::cerr << "merge_tool: " << e.what() << "\n";
    return 1;
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::string text = view.Results();
  for (std::size_t at; (at = text.find('\r')) != std::string::npos;) text.erase(at, 1);
  std::cout << text << "\n(" << took.count() << " s)\n";
  return outcome == merge::MergeOutcome::Merged ? 0 : 1;
}
