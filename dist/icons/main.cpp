// vorn-icons: writes the application icon, icon resource 128, as the files a desktop
// install needs: vorn-16.png and vorn-32.png as drawn, vorn-48.png resampled from the 32
// pixel picture, vorn-64.png, vorn-128.png and vorn-256.png rendered from the icon's shapes,
// and vorn.svg, the shapes themselves. Run by the build: vorn-icons OUTPUT_FOLDER
#include <cstdio>
#include <fstream>
#include <string>

#include "png_file.h"
#include "res/app_icon.h"
#include "rgba_image.h"
#include "vector_icon.h"

namespace {

using namespace vorn::icons;

bool Write(const std::string& path, const void* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  if (out) return true;
  std::fprintf(stderr, "vorn-icons: cannot write %s\n", path.c_str());
  return false;
}

bool WritePng(const std::string& path, const RgbaImage& image) {
  const auto png = EncodePng(image);
  return Write(path, png.data(), png.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("Usage: vorn-icons OUTPUT_FOLDER\n", stderr);
    return 1;
  }
  const std::string folder = argv[1];
  auto large = ReadXpm(vorn::res::kAppIcon32);
  auto small = ReadXpm(vorn::res::kAppIcon16);
  if (!large || !small) {
    std::fputs("vorn-icons: the icon data is not XPM as expected\n", stderr);
    return 1;
  }
  const std::string svg = EncodeVectorSvg(IconShapes());
  bool written = WritePng(folder + "/vorn-16.png", *small) &&
                 WritePng(folder + "/vorn-32.png", *large) &&
                 WritePng(folder + "/vorn-48.png", Resample(*large, 48)) &&
                 Write(folder + "/vorn.svg", svg.data(), svg.size());
  for (int size : {64, 128, 256}) {
    written = written && WritePng(folder + "/vorn-" + std::to_string(size) + ".png",
                                  RenderShapes(IconShapes(), size));
  }
  return written ? 0 : 1;
}
