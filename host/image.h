// RGB images: the LCD's pixels as the simulator and the tests see them.
#pragma once
#include <cstdint>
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

}  // namespace host
