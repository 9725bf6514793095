// RGB images: the LCD's pixels as the simulator and the tests see them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // row-major, 3 bytes a pixel

  bool operator==(const Image& other) const {
    return width == other.width && height == other.height && rgb == other.rgb;
  }
};

// Writes `image` as an 8-bit RGB PNG. On failure leaves no file behind and says why.
bool write_png(const std::string& path, const Image& image, std::string* why);
// Reads an RGB or RGBA PNG (alpha dropped) into `image`.
bool read_png(const std::string& path, Image* image, std::string* why);

}  // namespace host
