/*
 * Checks rt::Value's type letters, array sharing, and argument errors on wrong access. It also
 * checks that 64-bit integers become floats with clamped integer(), that Date rejects impossible
 * days, and that Symbol compares regardless of case.
 */
#include "platform/rt/value.h"

#include <gtest/gtest.h>

#include "platform/rt/error.h"

namespace rt {
namespace {

TEST(Value, TypesAndLetters) {
  struct Case {
    Value value;
    char letter;
  } cases[] = {{Value(), 'U'},
               {Value(true), 'L'},
               {Value(7), 'N'},
               {Value(1.5, 1), 'N'},
               {Value("x"), 'C'},
               {Value(Date::today()), 'D'},
               {Value(Symbol("a")), '#'},
               {Value(makeArray()), 'A'},
               {makeBlock([](auto) { return Value(); }), 'B'}};
  for (const auto& c : cases) EXPECT_EQ(c.value.typeLetter(), c.letter);
}

// An ArrayRef is a shared handle, so a push through the Value is seen through rows.
TEST(Value, ArraysAreShared) {
  ArrayRef rows = makeArray();
  Value held(rows);
  held.array()->push_back(Value(1));
  EXPECT_EQ(rows->size(), 1u);
}

// Reading a string as an integer raises with genCode EG_ARG.
TEST(Value, WrongAccessRaisesArgumentError) {
  try {
    (void)Value("x").integer();
    FAIL();
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.error().genCode, EG_ARG);
  }
}

// 5e9 exceeds the 32-bit range, so the value is stored as Float. integer() clamps to INT32_MAX or
// INT32_MIN and truncates toward zero, so -7.9 gives -7.
TEST(Value, LargeIntegersBecomeFloats) {
  Value big(int64_t{5'000'000'000});
  EXPECT_EQ(big.type(), ValueType::Float);
  EXPECT_EQ(big.number(), 5e9);
  EXPECT_EQ(big.integer(), INT32_MAX);  // held within the 32-bit range
  EXPECT_EQ(Value(-5e9, 0).integer(), INT32_MIN);
  EXPECT_EQ(Value(-7.9, 1).integer(), -7);
}

TEST(Date, RoundTripAndEmpty) {
  Date d = Date::fromYmd(2024, 2, 29);
  EXPECT_EQ(d.year(), 2024);
  EXPECT_EQ(d.month(), 2);
  EXPECT_EQ(d.day(), 29);
  // February 29 in a non-leap year gives the empty Date instead of rolling over.
  EXPECT_TRUE(Date::fromYmd(2023, 2, 29).empty());
  EXPECT_EQ(Date::fromYmd(2026, 12, 14).dayOfWeek(), 2);  // a Monday
  EXPECT_TRUE(Date().empty());
}

TEST(Symbol, MatchesWithoutCase) {
  EXPECT_EQ(Symbol("FileKey"), Symbol("FILEKEY"));
  // name() keeps the spelling it was made with, even though equality ignores case.
  EXPECT_EQ(Symbol("FileKey").name(), "FileKey");
}

}  // namespace
}  // namespace rt
