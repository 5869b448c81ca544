// Page offsets near the 4 GiB a page pointer can name: the checks do not wrap, the index is
// damaged and nothing is read there.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/db/formats/ntx_index.h"
#include "platform/db/write_path/le_bytes.h"
#include "platform/rt/error.h"
#include "tests/support/temp_root.h"

namespace {

namespace fs = std::filesystem;

// A two-level tree of 6-byte keys.
fs::path twoLevels(test::TempRoot& root) {
  const fs::path file = root.drive('c') / "tree.ntx";
  db::NtxHeader header;
  header.keyExpression = "KEY";
  // Six-character keys match the six-digit strings inserted below, "100001" to "100300"; 300 of
  // them split the root, so the tree gets a level under it.
  header.setKeySize(6, 0);
  db::NtxIndex::create(file, header);
  db::NtxIndex index(file, false, false);
  index.beginUpdate();
  for (uint32_t r = 1; r <= 300; ++r) index.insert(std::to_string(100000 + r), r);
  index.endUpdate();
  return file;
}

// Returns the description of the rt::RuntimeError the step raises, or "no error" when it raises
// none, so a failed expectation shows the text met.
std::string errorOf(const std::function<void()>& step) {
  try {
    step();
  } catch (const rt::RuntimeError& e) {
    return e.error().description;
  }
  return "no error";
}

TEST(NtxOffsets, ARootOrChildNear4GiBIsDamagedNotAWrappedRead) {
  // Each offset is 1024 or 2048 bytes short of 2^32, where a 32-bit sum of offset and length wraps
  // to a small number.
  for (const uint32_t far : {0xFFFFFC00u, 0xFFFFF800u}) {
    SCOPED_TRACE(far);
    test::TempRoot root;
    const fs::path file = twoLevels(root);
    std::string bytes = test::readFile(file);
    const uint32_t rootAt = db::get32(bytes.data() + 4);
    // The 16-bit value at root+2 locates the first item, whose first 32 bits name its child page;
    // nonzero means first() below really descends.
    ASSERT_NE(db::get32(bytes.data() + rootAt + db::get16(bytes.data() + rootAt + 2)), 0u)
        << "the root is a leaf";

    std::string farRoot = bytes;
    db::put32(farRoot.data() + 4, far);
    root.write(file, farRoot);
    for (const bool shared : {false, true})
      EXPECT_EQ(errorOf([&] { db::NtxIndex index(file, shared, true); }),
                "Damaged index: root page out of range");

    std::string farChild = bytes;  // the root's first item points near 4 GiB
    db::put32(farChild.data() + rootAt + db::get16(farChild.data() + rootAt + 2), far);
    root.write(file, farChild);
    EXPECT_EQ(errorOf([&] {
                db::NtxIndex index(file, false, true);
                // Opening succeeds with the root intact; first() must refuse the first item's
                // child.
                index.first();
              }),
              "Damaged index: child page out of range");
  }
}

}  // namespace
