#include "tests/support/gui/box_clicker.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace test {

BoxClicker::BoxClicker() : previous_(gui::setBoxPresenter({})) {
  QObject::connect(&timer_, &QTimer::timeout, [this] { clickStandingBox(); });
  timer_.start(10);
}

BoxClicker::~BoxClicker() {
  gui::setBoxPresenter(std::move(previous_));
}

void BoxClicker::clickStandingBox() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (!box || !box->isVisible() || !box->defaultButton()) return;
  boxes_.push_back(
      {box->windowTitle(), box->text(), box->textFormat() == Qt::RichText, box->toolTip()});
  box->defaultButton()->click();
}

}  // namespace test
