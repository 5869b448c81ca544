#pragma once
// Guards for the end of a scope, in place of a hand-written catch (...) { undo; throw; }. What
// they run must not throw: a step that may fail (one that writes) stays an explicit catch.

#include <exception>
#include <utility>

namespace rt {

// Runs the undo when the scope is left by an exception, and not when it ends normally.
template <class Undo>
class OnFailure {
 public:
  explicit OnFailure(Undo undo) : undo_(std::move(undo)) {}
  ~OnFailure() {
    if (std::uncaught_exceptions() > pending_) undo_();
  }
  OnFailure(const OnFailure&) = delete;
  OnFailure& operator=(const OnFailure&) = delete;

 private:
  Undo undo_;
  int pending_ = std::uncaught_exceptions();  // those already unwinding when it was made
};

// Runs the step whenever the scope is left.
template <class Step>
class AtScopeEnd {
 public:
  explicit AtScopeEnd(Step step) : step_(std::move(step)) {}
  ~AtScopeEnd() { step_(); }
  AtScopeEnd(const AtScopeEnd&) = delete;
  AtScopeEnd& operator=(const AtScopeEnd&) = delete;

 private:
  Step step_;
};

}  // namespace rt
