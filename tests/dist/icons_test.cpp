// The icon files of an install are the icon the window shows: the 16 and 32 pixel PNGs
// pixel for pixel, the 48 pixel one its resampling, the SVG its pixel grid.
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

TEST(IconFiles, SvgDrawsTheLargeIconsGrid) {
  QFile file(QStringLiteral(VORN_ICON_DIR "/vorn.svg"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QXmlStreamReader svg(&file);
  QImage drawn(32, 32, QImage::Format_ARGB32);
  drawn.fill(Qt::transparent);
  bool sized = false;
  while (!svg.atEnd()) {
    if (svg.readNext() != QXmlStreamReader::StartElement) continue;
    const auto attr = svg.attributes();
    if (svg.name() == QLatin1String("svg")) {
      sized = attr.value("viewBox") == QLatin1String("0 0 32 32");
    } else if (svg.name() == QLatin1String("rect")) {
      const int x = attr.value("x").toInt(), y = attr.value("y").toInt();
      const int w = attr.value("width").toInt();
      ASSERT_EQ(attr.value("height").toInt(), 1);
      for (int i = 0; i < w; ++i) drawn.setPixelColor(x + i, y, QColor(attr.value("fill")));
    }
  }
  ASSERT_FALSE(svg.hasError()) << svg.errorString().toStdString();
  EXPECT_TRUE(sized);
  ExpectSamePixels(Xpm(vorn::res::kAppIcon32), drawn);
}

}  // namespace
