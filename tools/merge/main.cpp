// taxsync-merge <work folder> <data folder>: merges the six tables extracted into the work
// folder into the live tables (with their indexes) of the data folder, as "Merge Files" does for
// one archive, and prints the results text and the rows each pass wrote.
//
// Exit status: 0 merged, 1 merged in part or stopped, 2 bad arguments.

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "merge/engine.h"
#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/rt/heap.h"
#include "platform/rt/paths.h"

namespace {

std::string folder(std::string path) {
  if (!path.empty() && !rt::isPathSeparator(path.back())) path += '/';
  return path;
}

std::string withoutCarriageReturns(std::string text) {
  std::erase(text, '\r');
  return text;
}

void printWritten(const std::vector<merge::PassRows>& written) {
  std::cout << "\nRows written per pass:\n";
  for (const merge::PassRows& pass : written) {
    char line[80];
    std::snprintf(line, sizeof line, "  %-8s %8d appended %8d updated\n", pass.pass.c_str(),
                  pass.appended, pass.updated);
    std::cout << line;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: taxsync-merge <work folder> <data folder>\n";
    return 2;
  }
  rt::refuseWritesPastTheSizeLimit();
  rt::keepFreedMemory();
  merge::TextMergeView view({}, "Results :");
  merge::MergeEngine engine(view, folder(argv[1]), folder(argv[2]));
  const auto start = std::chrono::steady_clock::now();
  merge::MergeOutcome outcome;
  try {
    outcome = engine.DoMerge();
  } catch (const rt::RuntimeError& e) {
    std::cerr << "taxsync-merge: " << e.what() << "\n";
    return 1;
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::cout << withoutCarriageReturns(view.Results()) << "\n";
  printWritten(engine.Written());
  std::cout << "(" << took.count() << " s)\n";
  return outcome == merge::MergeOutcome::Merged ? 0 : 1;
}
