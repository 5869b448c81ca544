#include "platform/rt/scope_guards.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Leaves a scope holding both guards, by its end or by an exception.
void leave(bool fail, int& undone, int& ended) {
  const rt::OnFailure undo([&] { ++undone; });
  const rt::AtScopeEnd end([&] { ++ended; });
  if (fail) throw std::runtime_error("failed");
}

TEST(ScopeGuards, TheUndoRunsOnlyWhenAnExceptionLeavesTheScope) {
  int undone = 0, ended = 0;
  leave(false, undone, ended);
  EXPECT_EQ(undone, 0);
  EXPECT_EQ(ended, 1);
  EXPECT_THROW(leave(true, undone, ended), std::runtime_error);
  EXPECT_EQ(undone, 1);
  EXPECT_EQ(ended, 2);
}

// A guard made while another exception unwinds (in a destructor) undoes only its own failure.
struct LeavesDuringUnwinding {
  int& undone;
  int& ended;
  ~LeavesDuringUnwinding() { leave(false, undone, ended); }
};

TEST(ScopeGuards, AScopeEndedNormallyDuringAnotherUnwindingIsNoFailure) {
  int undone = 0, ended = 0;
  try {
    LeavesDuringUnwinding inner{undone, ended};
    throw std::runtime_error("outer");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(undone, 0);
  EXPECT_EQ(ended, 1);
}

}  // namespace
