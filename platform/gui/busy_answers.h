#pragma once
// Long work on the user-interface thread (a merge) that lets the windows paint and the program
// end while it runs: no user input or drop reaches a window meanwhile. A close of the window
// whose close ends the program goes through; a close of the work's own window asks the work
// to stop (the window stays until it has); a close of any other window waits until the work
// is done.

#include <memory>

class QWidget;

namespace gui {

class BusyAnswers {
 public:
  // ending: the window whose close ends the program, or null; own: the work's window, or null.
  explicit BusyAnswers(QWidget* ending, QWidget* own = nullptr);
  ~BusyAnswers();  // the closes held back are asked again
  BusyAnswers(const BusyAnswers&) = delete;
  BusyAnswers& operator=(const BusyAnswers&) = delete;

  // Paints and takes what is pending, at once (it waits for nothing); true once the work is
  // to stop: the program is ending (programEnding) or the work's own window was closed.
  bool Answer();
  // Whether the work's own window was closed.
  bool OwnClosed() const;

 private:
  class Guard;
  std::unique_ptr<Guard> guard_;
};

}  // namespace gui
