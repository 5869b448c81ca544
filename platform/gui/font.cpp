/*
 * Builds Qt fonts from font specs and converts dialog units to pixels by a font's base units.
 */
#include "platform/gui/font.h"

#include <QApplication>
#include <QFontMetrics>

#include "platform/gui/text.h"
#include "platform/rt/symbol.h"

namespace gui {
namespace {

bool isDialogFace(const std::string& face) {
  return face.empty() || rt::iequals(face, "MS Shell Dlg") || rt::iequals(face, "MS Sans Serif");
}

constexpr int kDialogPoints = 8;

}  // namespace

QFont Font::qfont() const {
  QFont font = QApplication::font();
  if (!isDialogFace(spec_.face)) font.setFamily(toQString(spec_.face));
  // Sizes scale with the desktop's font, as the dialog font's 8 points stand for it.
  qreal normal = font.pointSizeF() > 0 ? font.pointSizeF() : 9.0;
  // With a 10-point desktop font, a 12-point spec gives 15 points.
  font.setPointSizeF(normal * spec_.points / kDialogPoints);
  font.setBold(spec_.bold);
  return font;
}

BaseUnits baseUnits(const QFont& font) {
  QFontMetrics metrics(font);
  int width = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // The average width of the 52 letters, rounded: a width of 364 gives (14 + 1) / 2 = 7.
  return {(width / 26 + 1) / 2, metrics.height()};
}

int toPixelsX(int dlu, BaseUnits base) {
  // The added 2 rounds to the nearest pixel: 10 units at base 7 give (70 + 2) / 4 = 18.
  return (dlu * base.x + 2) / 4;
}
int toPixelsY(int dlu, BaseUnits base) {
  return (dlu * base.y + 4) / 8;
}

QRect toPixels(const DialogRect& rect, BaseUnits base) {
  return QRect(toPixelsX(rect.x, base), toPixelsY(rect.y, base), toPixelsX(rect.width, base),
               toPixelsY(rect.height, base));
}

}  // namespace gui
