#pragma once
// While alive, the standard message box is shown for every box, and its default button (or
// the button given) is clicked once it stands, as a user would; what each box showed is kept. The
// presenter before it comes back when it goes.

#include <QIcon>
#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <vector>

#include "platform/gui/text_box.h"

namespace test {

class BoxClicker {
 public:
  // A box as it stood: its caption, its text (rich text where lines are marked), whether that
  // is rich text, its tip, its title bar's icon and the sign in its body.
  struct Shown {
    QString caption;
    QString text;
    bool richText = false;
    QString tip;
    QIcon icon;
    QMessageBox::Icon sign = QMessageBox::NoIcon;
  };

  explicit BoxClicker(QMessageBox::StandardButton button = QMessageBox::NoButton);
  ~BoxClicker();
  BoxClicker(const BoxClicker&) = delete;
  BoxClicker& operator=(const BoxClicker&) = delete;
  const std::vector<Shown>& boxes() const { return boxes_; }

 private:
  void clickStandingBox();

  QMessageBox::StandardButton button_;
  QTimer timer_;
  std::vector<Shown> boxes_;
  gui::BoxPresenter previous_;
};

}  // namespace test
