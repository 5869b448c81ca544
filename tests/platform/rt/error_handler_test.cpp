/*
 * Tests the default error handler: which errors it answers silently, what the box offers and
 * shows, what goes to the log, and where an Abort goes. The fixture replaces the error box, the
 * close-all hook and the exit hook with lambdas that record each prompt, count closes and keep the
 * exit code; TearDown clears them and resets NetErr and the log switch. trapErrors returns false
 * when an Abort unwinds out of its function, and withErrorHandler turns the box's answer into a
 * retry or a fallback value.
 */
#include "platform/rt/error_handler.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "tests/support/exit_hook.h"
#include "tests/support/temp_root.h"

namespace {

// Only the OS code and the retry and default permissions vary; the fixed texts and two-entry call
// stack let tests look for each part in the box and the log.
rt::Error openError(int osCode, bool canDefault, bool canRetry = false) {
  rt::Error e;
  e.genCode = rt::EG_OPEN;
  e.subCode = 1001;
  e.subSystem = "DBFNTX";
  e.operation = "DbServer:Init";
  e.description = "Open error";
  e.fileName = "C:\\Taxes\\Dave.DBF";
  e.osCode = osCode;
  e.canDefault = canDefault;
  e.canRetry = canRetry;
  e.callStack = {"DAVE:Init", "MergeWin:DoMerge"};
  return e;
}

class ErrorHandler : public ::testing::Test {
 protected:
  void SetUp() override {
    // Records every prompt and answers with answer_, so a test sets answer_ before raising.
    rt::setErrorBox([this](const rt::ErrorPrompt& prompt) {
      prompts_.push_back({prompt.title, prompt.text, prompt.canRetry, prompt.canDefault});
      return answer_;
    });
    rt::setCloseAllHook([this] { ++closed_; });
    rt::setExitHook([this](int code) { exitCode_ = code; });
  }
  void TearDown() override {
    rt::setErrorBox({});
    rt::setCloseAllHook({});
    rt::setExitHook({});
    rt::NetErr(false);
    rt::SetErrorLog(true);
  }
  std::string log() const { return test::readFile(root_.workDir() / "ZQERROR.LOG"); }

  struct Shown {
    std::string title, text;
    bool canRetry, canDefault;
  };
  test::TempRoot root_;
  std::vector<Shown> prompts_;
  rt::ErrorChoice answer_ = rt::ErrorChoice::Abort;
  int closed_ = 0;
  // -1 means the exit hook was never called.
  int exitCode_ = -1;
};

TEST_F(ErrorHandler, SharingViolationWithDefaultSetsTheNetworkFlagSilently) {
  // A sharing failure (EAGAIN) that allows Default is answered Default with no prompt and no log
  // entry; only the network flag is set.
  EXPECT_EQ(rt::DefaultErrorHandler(openError(EAGAIN, true)), rt::ErrorChoice::Default);
  EXPECT_TRUE(rt::NetErr());
  EXPECT_TRUE(prompts_.empty());
  EXPECT_EQ(log(), "");

  rt::NetErr(false);  // without a default it is shown like any other error
  EXPECT_FALSE(rt::trapErrors([] { rt::DefaultErrorHandler(openError(EAGAIN, false)); }));
  EXPECT_FALSE(rt::NetErr());
  EXPECT_EQ(prompts_.size(), 1u);
}

TEST_F(ErrorHandler, BoxOffersWhatTheErrorAllows) {
  using C = rt::ErrorChoice;
  struct Case {
    bool canRetry, canDefault;
    C answer;
    bool aborts;
  } cases[] = {
      {true, true, C::Retry, false},  {true, true, C::Default, false},
      {false, false, C::Retry, true}, {true, false, C::Default, true},
      {true, true, C::Abort, true},
  };
  // The box's answer is kept only when the error allows it: Retry without canRetry, Default
  // without canDefault, and Abort all unwind, so trapErrors returns false. In every case the box
  // is shown once with the error's own flags.
  for (const Case& c : cases) {
    prompts_.clear();
    answer_ = c.answer;
    rt::ErrorChoice got = rt::ErrorChoice::Abort;
    bool completed = rt::trapErrors(
        [&] { got = rt::DefaultErrorHandler(openError(ENOENT, c.canDefault, c.canRetry)); });
    EXPECT_EQ(completed, !c.aborts);
    if (!c.aborts) {
      EXPECT_EQ(got, c.answer);
    }
    ASSERT_EQ(prompts_.size(), 1u);
    EXPECT_EQ(prompts_[0].canRetry, c.canRetry);
    EXPECT_EQ(prompts_[0].canDefault, c.canDefault);
  }
  EXPECT_FALSE(rt::NetErr());
  EXPECT_EQ(closed_, 0);
}

TEST_F(ErrorHandler, BoxShowsTheErrorAndTheLogKeepsEveryEntry) {
  answer_ = rt::ErrorChoice::Default;
  rt::Error warning = openError(0, true);
  warning.severity = rt::Severity::Warning;
  warning.genCode = rt::EG_LOCK;
  rt::DefaultErrorHandler(warning);
  ASSERT_EQ(prompts_.size(), 1u);
  // A Warning severity titles the box WARNING, and the text carries the general code, subsystem,
  // operation, description, file name and each call-stack entry.
  EXPECT_EQ(prompts_[0].title, "WARNING");
  for (const char* part : {"41", "Lock failure", "DBFNTX", "DbServer:Init", "Open error",
                           "C:\\Taxes\\Dave.DBF", "DAVE:Init", "MergeWin:DoMerge"})
    EXPECT_NE(prompts_[0].text.find(part), std::string::npos) << part;

  rt::DefaultErrorHandler(openError(ENOENT, true));
  EXPECT_EQ(prompts_.back().title, "ERROR");
  std::string text = log();
  EXPECT_NE(text.find("WARNING\r\n"), std::string::npos);
  EXPECT_NE(text.find("ERROR\r\n"), std::string::npos);
  // Each log entry has its title on a line ending in CRLF and includes the OS code, 2 for ENOENT.
  EXPECT_NE(text.find("OS error: 2"), std::string::npos);

  rt::SetErrorLog(false);
  rt::DefaultErrorHandler(openError(ENOENT, true));
  // With logging off the file stays as it was.
  EXPECT_EQ(log(), text);
}

TEST_F(ErrorHandler, AbortUnwindsToTheNearestTrap) {
  bool after = false, outerGoesOn = false;
  // Abort unwinds only to the innermost trap: the inner call returns false, the code after the
  // error never runs, the outer trap completes, and neither hook is called.
  bool outer = rt::trapErrors([&] {
    bool inner = rt::trapErrors([&] {
      rt::DefaultErrorHandler(openError(ENOENT, true));
      after = true;
    });
    outerGoesOn = !inner;
  });
  EXPECT_TRUE(outer);
  EXPECT_TRUE(outerGoesOn);
  EXPECT_FALSE(after);
  EXPECT_FALSE(rt::ErrorTrap::active());
  EXPECT_EQ(closed_, 0);
  EXPECT_EQ(exitCode_, -1);
}

TEST_F(ErrorHandler, AbortOutsideATrapClosesTablesAndExitsWithTheGeneralCode) {
  // Outside any trap an Abort calls the close-all hook once, passes the general code to the exit
  // hook, then throws ErrorUnwind; a general code of 0 becomes exit code 1.
  EXPECT_THROW(rt::DefaultErrorHandler(openError(ENOENT, false)), rt::ErrorUnwind);
  EXPECT_EQ(closed_, 1);
  EXPECT_EQ(exitCode_, rt::EG_OPEN);

  rt::Error noCode = openError(ENOENT, false);
  noCode.genCode = 0;
  EXPECT_THROW(rt::DefaultErrorHandler(noCode), rt::ErrorUnwind);
  EXPECT_EQ(exitCode_, 1);  // never a success code
}

TEST_F(ErrorHandler, WithoutABoxTheTextGoesToStderrAndAborts) {
  rt::setErrorBox({});
  testing::internal::CaptureStderr();
  // Without a box the text goes to stderr, and the error aborts even though it allows Retry and
  // Default.
  EXPECT_FALSE(rt::trapErrors([] { rt::DefaultErrorHandler(openError(ENOENT, true, true)); }));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("ERROR"), std::string::npos);
  EXPECT_NE(err.find("DbServer:Init"), std::string::npos);
}

TEST_F(ErrorHandler, WithErrorHandlerRetriesAndFallsBack) {
  answer_ = rt::ErrorChoice::Retry;
  int calls = 0;
  // Each Retry runs the function again: it raises twice, giving two prompts, and the third run
  // returns 7. A Default answer makes withErrorHandler return the fallback, -1.
  int result = rt::withErrorHandler(
      [&] {
        if (++calls < 3) rt::raise(openError(ENOENT, true, true));
        return 7;
      },
      -1);
  EXPECT_EQ(result, 7);
  EXPECT_EQ(prompts_.size(), 2u);

  answer_ = rt::ErrorChoice::Default;
  EXPECT_EQ(rt::withErrorHandler([]() -> int { rt::raise(openError(ENOENT, true)); }, -1), -1);
}

}  // namespace
