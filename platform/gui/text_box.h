#pragma once
// Modal message boxes with the system's box types and reply numbers. The presenter is
// replaceable: another one may show, record or answer the boxes instead of a user.

#include <QString>
#include <functional>
#include <map>
#include <string>
#include <utility>

namespace gui {

class Window;

// Box types: buttons plus an icon.
enum BoxType : int {
  BoxOk = 0,
  BoxOkCancel = 1,
  BoxAbortRetryIgnore = 2,
  BoxYesNoCancel = 3,
  BoxYesNo = 4,
  BoxRetryCancel = 5,
  // The error box's sets, which the system's types lack.
  BoxAbortRetry = 8,
  BoxAbortIgnore = 9,
  BoxAbort = 10,
  BoxIconHand = 16,
  BoxIconQuestion = 32,
  BoxIconExclamation = 48,
  BoxIconAsterisk = 64,
};

// Replies, as the system numbers them (OK is 4, Yes is 6).
enum BoxReply : int {
  BoxReplyCancel = 2,
  BoxReplyAbort = 3,
  BoxReplyOk = 4,
  BoxReplyIgnore = 5,
  BoxReplyYes = 6,
  BoxReplyNo = 7,
  BoxReplyRetry = 8,
};

struct BoxRequest {
  const Window* owner = nullptr;
  std::string caption;
  std::string text;
  int type = BoxOk;
  bool utf8 = false;  // the text is UTF-8: it names characters the code page lacks
  // Lines (from 0, ending in CR LF) shown in italics, with their tips: names the program
  // cannot show, as a label marks them (Control::MarkLines).
  std::map<int, QString> marks;
};

using BoxPresenter = std::function<int(const BoxRequest&)>;

// Installs a presenter; an empty one restores the standard modal box. Returns the previous one.
BoxPresenter setBoxPresenter(BoxPresenter presenter);

class TextBox {
 public:
  TextBox(const Window* owner, std::string caption, std::string text, int type = BoxOk)
      : request_{owner, std::move(caption), std::move(text), type, false, {}} {}
  // A box whose text is UTF-8 (gui::typedTextProblem); the caption is the program's.
  static TextBox Unicode(const Window* owner, std::string caption, std::string utf8Text,
                         int type = BoxOk) {
    TextBox box(owner, std::move(caption), std::move(utf8Text), type);
    box.request_.utf8 = true;
    return box;
  }
  void Type(int type) { request_.type = type; }
  TextBox& MarkLines(std::map<int, QString> tips) {
    request_.marks = std::move(tips);
    return *this;
  }
  // The reply. Once the program is ending the box is not shown, and the reply is that of a
  // box closed without a button (Cancel, or the only button's).
  int Show() const;

 private:
  BoxRequest request_;
};

// Sounds the system's warning beep.
void Beep();

}  // namespace gui
