// main() of the test programs that open windows: the Qt application exists before any test,
// as it does in the program, whichever single test ctest runs.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/gui/app.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  gui::ensureApplication();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
