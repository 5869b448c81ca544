#pragma once
// While alive, records every message box instead of showing it and answers with a fixed
// reply (or a function's reply); the presenter before it comes back when it goes.

#include <functional>
#include <vector>

#include "platform/gui/text_box.h"

namespace test {

class BoxRecorder {
 public:
  explicit BoxRecorder(int reply = gui::BoxReplyOk);
  explicit BoxRecorder(std::function<int(const gui::BoxRequest&)> answer);
  ~BoxRecorder();
  BoxRecorder(const BoxRecorder&) = delete;
  BoxRecorder& operator=(const BoxRecorder&) = delete;
  const std::vector<gui::BoxRequest>& boxes() const { return boxes_; }

 private:
  std::vector<gui::BoxRequest> boxes_;
  gui::BoxPresenter previous_;
};

}  // namespace test
