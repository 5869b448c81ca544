// The checking build (TAXSYNC_CHECKS) checks the write path's invariants: a broken one ends the
// program at once, naming the invariant, rather than letting it write on.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/db/write_path/file_io.h"
#include "platform/db/write_path/pager.h"
#include "platform/rt/check.h"
#include "tests/support/temp_root.h"

namespace {

TEST(InvariantChecks, ACommitOfNoOpenBatchAbortsTheCheckingBuild) {
  if (!rt::kChecks) GTEST_SKIP() << "invariants are checked in the checking build";
  test::TempRoot root;
  const std::filesystem::path table = root.write(root.drive('c') / "t.dbf", "table");
  EXPECT_DEATH(
      {
        db::FileIo file = db::FileIo::open(table, false);
        db::Pager pager(table);
        pager.commit(file, {});
      },
      "broken: pager.h invariant 1");
}

}  // namespace
