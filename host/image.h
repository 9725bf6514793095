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

// Where pixels changed: left, top, right, bottom (exclusive); empty while right <= left.
struct Bounds {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool empty() const { return right <= left || bottom <= top; }
  void add(int l, int t, int r, int b) {
    if (r <= l || b <= t) return;
    if (empty()) {
      *this = {l, t, r, b};
      return;
    }
    left = l < left ? l : left;
    top = t < top ? t : top;
    right = r > right ? r : right;
    bottom = b > bottom ? b : bottom;
  }
};

}  // namespace host
