// How a window takes files dragged onto it: the names its source gave as the drag entered,
// taken as a copy or a link, never as a move.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <string>
#include <vector>

#include "platform/gui/window.h"

namespace {

class DropWindow : public gui::Window {
 public:
  DropWindow() : gui::Window(nullptr, new QWidget), edit(new QLineEdit("kept", widget())) {
    EnableDragDropClient(true);
  }
  void Drop(const std::vector<std::string>& files) override { dropped = files; }

  QLineEdit* edit;
  std::vector<std::string> dropped;
};

// A source that serves its names while they are dragged and no longer once it has let go.
class GoneOnceDropped : public QMimeData {
 public:
  bool gone = false;

 protected:
  QVariant retrieveData(const QString& format, QMetaType type) const override {
    return gone ? QVariant() : QMimeData::retrieveData(format, type);
  }
};

// Drags the file onto the edit and drops it there: whether the drag was taken, and how.
std::pair<bool, Qt::DropAction> dragAndDrop(DropWindow& window, GoneOnceDropped& mime,
                                            Qt::DropActions allowed) {
  mime.setUrls({QUrl::fromLocalFile("/data/a.dbf")});
  QDragEnterEvent enter(QPoint(5, 5), allowed, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window.edit, &enter);
  QDragMoveEvent move(QPoint(6, 6), allowed, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window.edit, &move);
  mime.gone = true;
  QDropEvent drop(QPointF(6, 6), allowed, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window.edit, &drop);
  return {enter.isAccepted() && move.isAccepted() && drop.isAccepted(), drop.dropAction()};
}

TEST(DropRelay, TakesTheNamesGivenAsTheDragEnteredAsACopyOrALink) {
  const struct {
    Qt::DropActions allowed;
    bool taken;
    Qt::DropAction takenAs;
  } cases[] = {
      {Qt::CopyAction, true, Qt::CopyAction},
      {Qt::MoveAction | Qt::CopyAction | Qt::LinkAction, true, Qt::CopyAction},
      {Qt::MoveAction | Qt::LinkAction, true, Qt::LinkAction},
      {Qt::MoveAction, false, Qt::IgnoreAction},  // the source would remove the file
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.allowed));
    DropWindow window;
    GoneOnceDropped mime;
    const auto [taken, takenAs] = dragAndDrop(window, mime, c.allowed);
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(taken ? takenAs : Qt::IgnoreAction, c.takenAs);
    EXPECT_EQ(window.dropped,
              c.taken ? std::vector<std::string>{"Z:\\data\\a.dbf"} : std::vector<std::string>{});
    EXPECT_EQ(window.edit->text(), "kept");  // nor pasted as text
  }
}

}  // namespace
