// PNG files of images: screenshots and the reference pictures of tests.
#pragma once
#include <string>

#include "host/image.h"

namespace host {

// Writes `image` as an 8-bit RGB PNG. On failure leaves no file behind and says why.
bool write_png(const std::string& path, const Image& image, std::string* why);
// Reads an RGB or RGBA PNG (alpha dropped) into `image`.
bool read_png(const std::string& path, Image* image, std::string* why);

}  // namespace host
