// The group icon that nothing in the program shows.

#include "app/zab_ico.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QSet>

namespace {

TEST(ZabIco, OnePictureOf32By32PixelsIn16Colours) {
  app::ZabIco icon;
  ASSERT_EQ(icon.qicon().availableSizes().size(), 1);
  EXPECT_EQ(icon.qicon().availableSizes().front(), QSize(32, 32));
  const QImage image = icon.qicon().pixmap(32, 32).toImage();
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
  EXPECT_LE(colours.size(), 16);
  EXPECT_GE(colours.size(), 3);  // a picture, not a blank
}

}  // namespace
