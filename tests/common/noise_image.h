// An image of seeded noise, for tests whose pictures must differ in every pixel.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/image.h"

namespace test {

inline host::Image noise_image(int width, int height, std::uint32_t seed) {
  host::Image image;
  image.width = width;
  image.height = height;
  image.rgb.resize(static_cast<std::size_t>(width) * height * 3);
  for (auto& byte : image.rgb) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<std::uint8_t>(seed >> 23);
  }
  return image;
}

}  // namespace test
