/*
 * Checks that rt::Result holds either a value or an rt::Error, with ok() telling which. value() on
 * a failure throws rt::RuntimeError carrying the error. Result<> holds no value at all.
 */
#include "platform/rt/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A failing Error with EG_CREATE, which both tests turn into a failed Result by conversion.
rt::Error refused() {
  return rt::makeError(rt::EG_CREATE, "BASE", "Create", "Cannot create Town.zip", "Town.zip");
}

TEST(Result, HoldsTheThingOrWhyNot) {
  rt::Result<std::unique_ptr<int>> made = std::make_unique<int>(7);
  ASSERT_TRUE(made.ok());
  EXPECT_EQ(*made.value(), 7);
  // error() on success gives an Error with genCode 0 and an empty description.
  EXPECT_EQ(made.error().genCode, 0);  // no reason beside a thing
  // Moving the Result lets value() hand over a move-only pointer.
  std::unique_ptr<int> taken = std::move(made).value();
  EXPECT_EQ(*taken, 7);

  const rt::Result<std::string> failed = refused();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().description, "Cannot create Town.zip");
  EXPECT_EQ(failed.error().fileName, "Town.zip");
  try {
    (void)failed.value();
    FAIL() << "the value of a failure was given";
  } catch (const rt::RuntimeError& e) {
    EXPECT_EQ(e.error().genCode, rt::EG_CREATE);
  }
}

TEST(Result, TellsDoneOrWhyNot) {
  const rt::Result<> done;
  EXPECT_TRUE(done.ok());
  EXPECT_TRUE(done.error().description.empty());

  const rt::Result<> notDone = refused();
  EXPECT_FALSE(notDone.ok());
  EXPECT_EQ(notDone.error().description, "Cannot create Town.zip");
}

}  // namespace
