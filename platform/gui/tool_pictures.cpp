/*
 * Paints tool-bar pictures in a 32-unit square. paint runs one drawing function for each pixmap
 * size, scaling the painter so that a single drawing fills 16, 22, 24, 32 and 48 pixels in one
 * QIcon. paintedToolImage maps image numbers to these drawings.
 */
#include "platform/gui/tool_pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace gui {
namespace {

const QColor kInk(0x2e, 0x34, 0x36);
const QColor kPaper(0xfa, 0xfa, 0xf7);
const QColor kBoard(0xb0, 0x7a, 0x3c);
const QColor kSteel(0x8a, 0x94, 0x99);

// A page with a few lines of text, its top-left corner at (x, y).
void page(QPainter& p, qreal x, qreal y, qreal w, qreal h) {
  p.setPen(QPen(kInk, 1.5));
  p.setBrush(kPaper);
  p.drawRect(QRectF(x, y, w, h));
  p.setPen(QPen(kSteel, 1.5));
  // The text lines fall every 4 units, from 5 below the top to short of 3 above the bottom; a
  // 20-unit page gets lines at y+5, y+9 and y+13.
  for (qreal line = y + 5; line < y + h - 3; line += 4)
    p.drawLine(QPointF(x + 3, line), QPointF(x + w - 3, line));
}

void scissors(QPainter& p) {
  p.setPen(QPen(kSteel, 2.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(10, 20), QPointF(22, 3));  // the blades cross above the loops
  p.drawLine(QPointF(22, 20), QPointF(10, 3));
  p.setPen(QPen(kInk, 2.5));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(9, 24.5), 4.5, 4.5);
  p.drawEllipse(QPointF(23, 24.5), 4.5, 4.5);
}

void copies(QPainter& p) {
  page(p, 4, 3, 16, 20);
  // The second page is drawn later so that it lies over the first, 8 units right and 6 down.
  page(p, 12, 9, 16, 20);
}

void clipboard(QPainter& p) {
  p.setPen(QPen(kInk, 1.5));
  p.setBrush(kBoard);
  p.drawRoundedRect(QRectF(5, 4, 22, 26), 2, 2);
  page(p, 9, 9, 14, 18);
  p.setPen(QPen(kInk, 1.5));
  p.setBrush(kSteel);
  // The clip is drawn last so that it overlaps the board's top edge.
  p.drawRoundedRect(QRectF(11, 2, 10, 5), 1.5, 1.5);
}

// A form: labels and their fields, one under the other.
void form(QPainter& p) {
  p.setPen(QPen(kInk, 1.5));
  p.setBrush(kPaper);
  p.drawRect(QRectF(3, 4, 26, 24));
  // This makes rows at y 8, 14.5 and 21, each a label stroke and a white field; 27.5 ends the
  // loop.
  for (qreal y = 8; y < 26; y += 6.5) {
    p.setPen(QPen(kSteel, 2));
    p.drawLine(QPointF(6, y + 2), QPointF(11, y + 2));
    p.setPen(QPen(kInk, 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(13, y, 13, 4));
  }
}

QIcon paint(const std::function<void(QPainter&)>& draw) {
  QIcon icon;
  for (int size : {16, 22, 24, 32, 48}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Size 16 scales by 0.5, so the 32-unit drawing exactly fills the pixmap.
    p.scale(size / 32.0, size / 32.0);
    draw(p);
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace

QIcon paintedToolImage(int image) {
  switch (image) {
    case 101:
      return paint(scissors);
    case 31:
      return paint(copies);
    case 102:
      return paint(clipboard);
    case 132:
      return paint(form);
    default:
      return {};
  }
}

}  // namespace gui
