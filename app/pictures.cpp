/*
 * Paints the program's pictures with QPainter rather than loading them: a town-hall shape, an icon
 * at any square size, a 16-colour copy of it, and a splash picture. Three colours are shared by
 * all of them. iconImage is used by both programIcon and zabIcoPicture.
 */
#include "app/pictures.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace app {
namespace {

const QColor kNavy(0x1f, 0x3a, 0x5f);
const QColor kGold(0xd9, 0xa4, 0x41);
const QColor kStone(0xf4, 0xf1, 0xe8);

// A town hall with a pediment and four columns, filling `box`.
void paintHall(QPainter& p, const QRectF& box, const QColor& color) {
  // Every shape is sized as a fraction of box, so one drawing serves any size.
  const qreal w = box.width(), h = box.height(), x = box.x(), y = box.y();
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  QPainterPath roof;
  roof.moveTo(x + w * 0.5, y);
  roof.lineTo(x + w, y + h * 0.28);
  roof.lineTo(x, y + h * 0.28);
  roof.closeSubpath();
  p.drawPath(roof);
  p.drawRect(QRectF(x + w * 0.04, y + h * 0.32, w * 0.92, h * 0.08));  // entablature
  const qreal column = w * 0.12;
  for (int i = 0; i < 4; ++i) {
    // The columns are spread so the first starts at 10% of the width and the last ends at 90%. At
    // w=100 the column is 12 wide, the step is (80-12)/3≈22.67, and the lefts are 10, 32.67, 55.33
    // and 78.
    qreal cx = x + w * 0.1 + i * (w * 0.8 - column) / 3;
    p.drawRect(QRectF(cx, y + h * 0.44, column, h * 0.4));
  }
  p.drawRect(QRectF(x, y + h * 0.88, w, h * 0.12));  // steps
}

QPixmap iconImage(int size) {
  QPixmap pixmap(size, size);
  // The transparent fill keeps the corners outside the rounded square see-through.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(kNavy);
  p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.18, size * 0.18);
  const qreal m = size * 0.16;
  paintHall(p, QRectF(m, m, size - 2 * m, size - 2 * m), kStone);
  // A gold coin at the lower right stands for the levy.
  p.setBrush(kGold);
  // The pen widens with the size: 16 gives 1.0 and 64 gives 2.5.
  p.setPen(QPen(kNavy, size / 32.0 + 0.5));
  const qreal r = size * 0.19;
  // The centre is set 1.05 r in from the corner, so the coin stays just inside the icon. At 32,
  // r≈6.08, the centre is near 25.6 and the right edge near 31.7.
  p.drawEllipse(QPointF(size - r * 1.05, size - r * 1.05), r, r);
  return pixmap;
}

}  // namespace

QIcon programIcon() {
  QIcon icon;
  for (int size : {16, 32, 48, 64}) icon.addPixmap(iconImage(size));
  return icon;
}

QPixmap zabIcoPicture() {
  // The window icon's design in the 16 colours of the old icon format.
  const QImage full = iconImage(32).toImage();
  // Index 0 is fully transparent, so the icon's transparent corners survive the conversion.
  QList<QRgb> palette = {qRgba(0, 0, 0, 0)};
  for (const QColor& c : {kNavy, kGold, kStone}) palette << c.rgb();
  // Grey steps by 255/11 = 23 in integer division. After the four first colours, twelve greys fill
  // the palette: 0, 23, … 253.
  for (int grey = 0; palette.size() < 16; grey += 255 / 11) palette << qRgb(grey, grey, grey);
  // These flags map each pixel to a palette colour without a dithering pattern.
  return QPixmap::fromImage(full.convertToFormat(QImage::Format_Indexed8, palette,
                                                 Qt::ThresholdDither | Qt::AvoidDither));
}

QPixmap splashPicture() {
  const int w = 640, h = 480;
  // The pixmap is not filled first because the gradient fillRect below covers every pixel.
  QPixmap pixmap(w, h);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  QLinearGradient sky(0, 0, 0, h);
  sky.setColorAt(0, kNavy.lighter(125));
  sky.setColorAt(1, kNavy.darker(140));
  p.fillRect(pixmap.rect(), sky);

  paintHall(p, QRectF(70, 110, 220, 210), kStone);
  p.setPen(QPen(kGold, 4));
  p.drawLine(60, 340, 300, 340);

  // Two arrows: the town's data going up to the exchange folder and coming back merged.
  p.setPen(QPen(kGold, 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  // Qt angles are in sixteenths of a degree. The two 150-degree arcs leave gaps from 0 to 30 and
  // from 180 to 210 degrees, and the triangles below sit there as arrowheads.
  p.drawArc(QRectF(470, 140, 110, 110), 30 * 16, 150 * 16);
  p.drawArc(QRectF(470, 140, 110, 110), 210 * 16, 150 * 16);
  p.setBrush(kGold);
  p.setPen(Qt::NoPen);
  p.drawPolygon(QPolygonF({QPointF(577, 150), QPointF(592, 186), QPointF(556, 180)}));
  p.drawPolygon(QPolygonF({QPointF(473, 240), QPointF(458, 204), QPointF(494, 210)}));

  p.setPen(kStone);
  QFont title(QStringLiteral("Sans Serif"));
  title.setPixelSize(44);
  title.setBold(true);
  p.setFont(title);
  p.drawText(QRectF(320, 270, 300, 60), Qt::AlignCenter, QStringLiteral("Zab Tax"));
  QFont subtitle(title);
  subtitle.setPixelSize(22);
  subtitle.setBold(false);
  p.setFont(subtitle);
  p.drawText(QRectF(320, 330, 300, 70), Qt::AlignCenter,
             QStringLiteral("Collection FTP\nand Data Merge"));
  return pixmap;
}

}  // namespace app
