/*
 * Reads an index file's tree depth first, starting from the root page whose offset the header
 * holds at byte 4. For each level it records every page's key count and offset, so the pages on a
 * level come out in key order, and it notes which levels hold leaves. packingProblems then
 * compares that shape with how a whole build packs its pages.
 */
#include "tests/support/db/ntx_shape.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "platform/db/write_path/le_bytes.h"

namespace test {
namespace {

// Pages are this many bytes, and an offset below one page is never taken as a tree page.
constexpr uint32_t kPage = 1024;
// A child pointer that leads back up the tree would otherwise recurse without end, so going this
// deep is raised as damage.
constexpr size_t kDeepest = 32;

void readLevel(const std::string& file, uint32_t at, size_t level, NtxShape& shape) {
  if (level == kDeepest || at < kPage || uint64_t{at} + kPage > file.size())
    throw std::runtime_error("page " + std::to_string(at) + " outside the tree");
  if (shape.keys.size() == level) {
    shape.keys.emplace_back();
    shape.pages.emplace_back();
  }
  const char* page = file.data() + at;
  const uint32_t count = db::get16(page);
  shape.keys[level].push_back(static_cast<int>(count));
  shape.pages[level].push_back(at);
  bool leaf = true;
  for (uint32_t i = 0; i <= count; ++i) {
    // After the count come count + 1 two-byte item offsets, so a count of 3 puts its slots at 2,
    // 4, 6 and 8. A slot past the page yields kPage, which the next check raises.
    const uint32_t slot = 2 + 2 * i, item = slot + 2 <= kPage ? db::get16(page + slot) : kPage;
    if (item + 4 > kPage) throw std::runtime_error("item outside page " + std::to_string(at));
    // A zero child pointer marks no subtree, and a page with any non-zero child is not a leaf.
    if (const uint32_t child = db::get32(page + item)) {
      leaf = false;
      readLevel(file, child, level + 1, shape);
    }
  }
  if (leaf) shape.leafLevels.insert(level);
}

}  // namespace

NtxShape ntxShape(const std::filesystem::path& index) {
  std::ifstream in(index, std::ios::binary);
  const std::string file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (file.size() < 8) throw std::runtime_error(index.string() + " has no header");
  NtxShape shape;
  readLevel(file, db::get32(file.data() + 4), 0, shape);
  return shape;
}

std::string packingProblems(const NtxShape& shape, int maxItems, int halfPage) {
  std::string problems;
  if (shape.leafLevels != std::set<size_t>{shape.keys.size() - 1})
    problems += "leaves above the last level\n";
  for (size_t level = 0; level < shape.keys.size(); ++level) {
    const std::vector<int>& keys = shape.keys[level];
    const std::string at = "level " + std::to_string(level) + ": ";
    // The root may hold any count. On a level of five pages, pages 0 to 2 must hold exactly
    // maxItems and pages 3 and 4 from halfPage to maxItems; a lone page counts as one of the last
    // two.
    for (size_t page = 0; level > 0 && page < keys.size(); ++page) {
      const bool lastTwo = page + 2 >= keys.size();
      if (lastTwo ? keys[page] < halfPage || keys[page] > maxItems : keys[page] != maxItems)
        problems += at + "page " + std::to_string(page) + " holds " + std::to_string(keys[page]) +
                    " keys\n";
    }
  }
  return problems;
}

}  // namespace test
