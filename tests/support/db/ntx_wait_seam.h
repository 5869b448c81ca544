#pragma once
// The waits of an index's open for another program rebuilding it in place. setRebuildWait: the
// pause between two looks at a file found short and how long it is looked at while another
// program holds it (zero and zero: one look, then in use or damaged as that look says);
// othersMay false: no other program can hold the file, and the system's lock table is not read
// for one (for fuzzing). setRebuildBound: the bound alone; the former one returned.
// rebuildLooks: the looks taken so far at files found short, by every open of the process.

#include <chrono>

namespace db {

void setRebuildWait(std::chrono::milliseconds between, std::chrono::milliseconds bound,
                    bool othersMay = true);
std::chrono::milliseconds setRebuildBound(std::chrono::milliseconds bound);
int rebuildLooks();

}  // namespace db

namespace test {

// For a test that waits out the bound on an index another program holds steadily: the bound
// set short for the object's life.
class ShortRebuildWait {
 public:
  explicit ShortRebuildWait(std::chrono::milliseconds bound = std::chrono::seconds(1))
      : former_(db::setRebuildBound(bound)) {}
  ~ShortRebuildWait() { db::setRebuildBound(former_); }
  ShortRebuildWait(const ShortRebuildWait&) = delete;
  ShortRebuildWait& operator=(const ShortRebuildWait&) = delete;

 private:
  std::chrono::milliseconds former_;
};

}  // namespace test
