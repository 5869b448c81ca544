/*
 * Clicks message boxes as they appear. The constructor installs an empty presenter (keeping the
 * earlier one) and starts a 10 ms timer that looks for the active modal QMessageBox, records what
 * it shows and clicks the chosen button. The destructor restores the earlier presenter.
 */
#include "tests/support/gui/box_clicker.h"

#include <QApplication>
#include <QPushButton>

namespace test {

BoxClicker::BoxClicker(QMessageBox::StandardButton button)
    : button_(button), previous_(gui::setBoxPresenter({})) {
  QObject::connect(&timer_, &QTimer::timeout, [this] { clickStandingBox(); });
  timer_.start(10);
}

BoxClicker::~BoxClicker() {
  gui::setBoxPresenter(std::move(previous_));
}

void BoxClicker::clickStandingBox() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  QAbstractButton* clicked = !box                               ? nullptr
                             : button_ == QMessageBox::NoButton ? box->defaultButton()
                                                                : box->button(button_);
  // A box not yet visible, or one lacking the asked button, is left alone until a later tick.
  if (!box || !box->isVisible() || !clicked) return;
  boxes_.push_back({box->windowTitle(), box->text(), box->textFormat() == Qt::RichText,
                    box->toolTip(), box->windowIcon(), box->icon()});
  clicked->click();
}

}  // namespace test
