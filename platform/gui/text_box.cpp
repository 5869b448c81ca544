/*
 * Turns a TextBox request into a reply number, either through an installed presenter or through a
 * QMessageBox whose buttons come from the type's low four bits and whose icon comes from the next
 * four. The modal box stands over its owner's widget, or over the window the user works in, and
 * the clicked button maps back to the system's reply number.
 */
#include "platform/gui/text_box.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>
#include <vector>

#include "platform/gui/app.h"
#include "platform/gui/text.h"
#include "platform/gui/window.h"

namespace gui {
namespace {

struct ButtonReply {
  QMessageBox::StandardButton button;
  int reply;
};

std::vector<ButtonReply> buttonsOf(int type) {
  // For example, type 36 (BoxYesNo | BoxIconQuestion) gives 36 & 15 = 4, which is Yes and No; an
  // unknown set gets OK alone.
  switch (type & 15) {
    case BoxOkCancel:
      return {{QMessageBox::Ok, BoxReplyOk}, {QMessageBox::Cancel, BoxReplyCancel}};
    case BoxAbortRetryIgnore:
      return {{QMessageBox::Abort, BoxReplyAbort},
              {QMessageBox::Retry, BoxReplyRetry},
              {QMessageBox::Ignore, BoxReplyIgnore}};
    case BoxYesNoCancel:
      return {{QMessageBox::Yes, BoxReplyYes},
              {QMessageBox::No, BoxReplyNo},
              {QMessageBox::Cancel, BoxReplyCancel}};
    case BoxYesNo:
      return {{QMessageBox::Yes, BoxReplyYes}, {QMessageBox::No, BoxReplyNo}};
    case BoxRetryCancel:
      return {{QMessageBox::Retry, BoxReplyRetry}, {QMessageBox::Cancel, BoxReplyCancel}};
    case BoxAbortRetry:
      return {{QMessageBox::Abort, BoxReplyAbort}, {QMessageBox::Retry, BoxReplyRetry}};
    case BoxAbortIgnore:
      return {{QMessageBox::Abort, BoxReplyAbort}, {QMessageBox::Ignore, BoxReplyIgnore}};
    case BoxAbort:
      return {{QMessageBox::Abort, BoxReplyAbort}};
    default:
      return {{QMessageBox::Ok, BoxReplyOk}};
  }
}

QMessageBox::Icon iconOf(int type) {
  // The same type 36 gives 36 & 0xF0 = 32, which is the question icon.
  switch (type & 0xF0) {
    case BoxIconHand:
      return QMessageBox::Critical;
    case BoxIconQuestion:
      return QMessageBox::Question;
    case BoxIconExclamation:
      return QMessageBox::Warning;
    case BoxIconAsterisk:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

// The window a box without owner stands over: the one the user works in.
QWidget* workingWindow() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  if (QWidget* active = QApplication::activeWindow()) return active;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && qobject_cast<QMainWindow*>(w)) return w;
  return nullptr;
}

// A box closed without a button: Cancel where there is one, else the only button's reply.
int closedReply(int type) {
  const auto buttons = buttonsOf(type);
  // BoxYesNo closed from the title bar returns Cancel even though it has no Cancel button, while
  // BoxOk returns OK.
  return buttons.size() == 1 ? buttons.front().reply : BoxReplyCancel;
}

int showModal(const BoxRequest& request) {
  QWidget* parent = request.owner ? request.owner->widget() : workingWindow();
  const QString text = request.utf8 ? QString::fromStdString(request.text)  // UTF-8
                                    : toQString(request.text);
  QMessageBox box(iconOf(request.type), toQString(request.caption), text, QMessageBox::NoButton,
                  parent);
  if (!request.marks.empty()) {
    // The HTML is built from the already decoded text, so marks work for UTF-8 texts and for
    // code-page texts alike.
    box.setTextFormat(Qt::RichText);
    box.setText(markedLinesHtml(text, request.marks));
    box.setToolTip(markTips(request.marks));
  }
  auto buttons = buttonsOf(request.type);
  for (const auto& b : buttons) box.addButton(b.button);
  // The first button of each set is the default: Yes for BoxYesNo, Abort for BoxAbortRetryIgnore.
  box.setDefaultButton(buttons.front().button);
  // The box takes its size as it shows; then it moves over its owner.
  QTimer::singleShot(0, &box, [&box, parent] { placeOver(&box, parent); });
  box.exec();
  auto clicked = box.standardButton(box.clickedButton());
  for (const auto& b : buttons)
    if (b.button == clicked) return b.reply;
  return closedReply(request.type);
}

BoxPresenter& presenter() {
  // This function-local static is built on first use and is shared by setBoxPresenter and every
  // TextBox::Show.
  static BoxPresenter current;
  return current;
}

}  // namespace

BoxPresenter setBoxPresenter(BoxPresenter next) {
  return std::exchange(presenter(), std::move(next));
}

int TextBox::Show() const {
  if (programEnding()) return closedReply(request_.type);  // nobody is there to answer
  const auto& current = presenter();
  // An empty std::function tests false, so after setBoxPresenter({}) the boxes are modal again.
  return current ? current(request_) : showModal(request_);
}

void Beep() {
  QApplication::beep();
}

}  // namespace gui
