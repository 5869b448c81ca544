#pragma once
// Fonts and dialog units. The Windows dialog fonts ("MS Shell Dlg", "MS Sans Serif") map to
// the desktop's own user-interface font; their 8 points stand for its normal size.

#include <QFont>
#include <QRect>
#include <string>
#include <utility>

#include "platform/gui/resource.h"

namespace gui {

class Font {
 public:
  Font(std::string face, int points, bool bold = false) : spec_{std::move(face), points, bold} {}
  explicit Font(FontSpec spec) : spec_(std::move(spec)) {}
  const FontSpec& spec() const { return spec_; }
  QFont qfont() const;

 private:
  FontSpec spec_;
};

// Base units of a font: average character width and character height in pixels, measured
// the way Windows measures a dialog font.
struct BaseUnits {
  int x = 0;
  int y = 0;
};
BaseUnits baseUnits(const QFont& font);

// Dialog units to pixels: x * base.x / 4, y * base.y / 8.
int toPixelsX(int dlu, BaseUnits base);
int toPixelsY(int dlu, BaseUnits base);
QRect toPixels(const DialogRect& rect, BaseUnits base);

}  // namespace gui
