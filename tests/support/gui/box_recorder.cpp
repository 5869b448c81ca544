/*
 * Installs a presenter that appends each request to boxes_ and returns the answer function's
 * reply; the int constructor wraps its fixed reply in such a function. The destructor restores the
 * earlier presenter.
 */
#include "tests/support/gui/box_recorder.h"

#include <utility>

namespace test {

BoxRecorder::BoxRecorder(int reply)
    : BoxRecorder([reply](const gui::BoxRequest&) { return reply; }) {}

BoxRecorder::BoxRecorder(std::function<int(const gui::BoxRequest&)> answer) {
  previous_ =
      gui::setBoxPresenter([this, answer = std::move(answer)](const gui::BoxRequest& request) {
        boxes_.push_back(request);
        return answer(request);
      });
}

BoxRecorder::~BoxRecorder() {
  gui::setBoxPresenter(std::move(previous_));
}

}  // namespace test
