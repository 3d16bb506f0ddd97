// The icon files of an install are the icon the window shows: the 16 and 32 pixel PNGs
// pixel for pixel, the 48 pixel one its resampling, the SVG and the 64, 128 and 256 pixel
// PNGs the same picture drawn as shapes.
#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QXmlStreamReader>

#include "res/app_icon.h"

namespace {

QImage Xpm(const char* const* xpm) {
  return QImage(xpm).convertToFormat(QImage::Format_ARGB32);
}

QImage Png(int size) {
  QImage image(QStringLiteral(VORN_ICON_DIR "/vorn-%1.png").arg(size), "PNG");
  return image.convertToFormat(QImage::Format_ARGB32);
}

// The same picture: equal colour where opaque, transparent in the same places.
void ExpectSamePixels(const QImage& expected, const QImage& actual) {
  ASSERT_EQ(actual.size(), expected.size());
  for (int y = 0; y < expected.height(); ++y) {
    for (int x = 0; x < expected.width(); ++x) {
      const QColor e = expected.pixelColor(x, y), a = actual.pixelColor(x, y);
      ASSERT_EQ(a.alpha(), e.alpha()) << x << "," << y;
      if (e.alpha() != 0) {
        ASSERT_EQ(a.rgb(), e.rgb()) << x << "," << y;
      }
    }
  }
}

TEST(IconFiles, SmallSizesAreTheWindowIcon) {
  ExpectSamePixels(Xpm(vorn::res::kAppIcon16), Png(16));
  ExpectSamePixels(Xpm(vorn::res::kAppIcon32), Png(32));
}

TEST(IconFiles, FortyEightIsTheLargeIconScaled) {
  const QImage large = Xpm(vorn::res::kAppIcon32), icon = Png(48);
  ASSERT_EQ(icon.size(), QSize(48, 48));
  // Output pixel 3k covers the source from 2k to 2k + 2/3, inside source pixel 2k alone,
  // so it is that pixel exactly; the pixels between are blends.
  for (int y = 0; y < 32; y += 2) {
    for (int x = 0; x < 32; x += 2) {
      const QColor e = large.pixelColor(x, y), a = icon.pixelColor(3 * x / 2, 3 * y / 2);
      ASSERT_EQ(a.alpha(), e.alpha()) << x << "," << y;
      if (e.alpha() != 0) {
        ASSERT_EQ(a.rgb(), e.rgb()) << x << "," << y;
      }
    }
  }
}

// The scalable icon is shapes, not a square for each pixel, and the large sizes are
// rendered from them: where the pixel icon is one colour around a pixel, they agree.
TEST(IconFiles, SvgAndLargeSizesAreTheIconsShapes) {
  QFile file(QStringLiteral(VORN_ICON_DIR "/vorn.svg"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QXmlStreamReader svg(&file);
  bool sized = false;
  int shapes = 0;
  while (!svg.atEnd()) {
    if (svg.readNext() != QXmlStreamReader::StartElement) continue;
    if (svg.name() == QLatin1String("svg")) {
      sized = svg.attributes().value("viewBox") == QLatin1String("0 0 32 32");
    } else {
      EXPECT_TRUE(svg.name() == QLatin1String("polygon") || svg.name() == QLatin1String("circle"))
          << svg.name().toString().toStdString();
      ++shapes;
    }
  }
  ASSERT_FALSE(svg.hasError()) << svg.errorString().toStdString();
  EXPECT_TRUE(sized);
  EXPECT_LT(shapes, 32);  // one rectangle a pixel run would be hundreds

  const QImage pixels = Xpm(vorn::res::kAppIcon32);
  for (int size : {64, 128, 256}) {
    const QImage icon = Png(size);
    ASSERT_EQ(icon.size(), QSize(size, size));
    const int scale = size / 32;
    for (int y = 1; y < 31; ++y) {
      for (int x = 1; x < 31; ++x) {
        bool even = true;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            even = even && pixels.pixel(x + dx, y + dy) == pixels.pixel(x, y);
          }
        }
        if (!even) continue;
        const QColor e = pixels.pixelColor(x, y);
        const QColor a = icon.pixelColor(x * scale + scale / 2, y * scale + scale / 2);
        ASSERT_EQ(a.alpha(), e.alpha()) << size << ": " << x << "," << y;
        if (e.alpha() != 0) {
          ASSERT_EQ(a.rgb(), e.rgb()) << size << ": " << x << "," << y;
        }
      }
    }
  }
}

}  // namespace
