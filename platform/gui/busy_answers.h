#pragma once
// Long work on the user-interface thread (a merge) that lets the windows paint and the program
// end while it runs: no user input or drop reaches a window meanwhile, and a close of any
// window but the one whose close ends the program waits until the work is done.

#include <memory>

class QWidget;

namespace gui {

class BusyAnswers {
 public:
  // ending: the window whose close ends the program, or null.
  explicit BusyAnswers(QWidget* ending);
  ~BusyAnswers();  // the closes held back are asked again
  BusyAnswers(const BusyAnswers&) = delete;
  BusyAnswers& operator=(const BusyAnswers&) = delete;

  // Paints and takes what is pending; true once the program is ending (programEnding).
  bool Answer();

 private:
  class Guard;
  std::unique_ptr<Guard> guard_;
};

}  // namespace gui
