// PNG files of images: screenshots and the reference pictures of tests.
#pragma once
#include <string>

#include "host/image.h"

namespace host {

// False with the one-line reason in a build that has no PNG coder.
bool png_available(std::string* why);

// `image` as the bytes of an 8-bit RGB PNG file.
bool encode_png(const Image& image, std::string* bytes, std::string* why);
// Writes `image` as an 8-bit RGB PNG through host::OutputFile: a failure leaves the
// target as it was and says why.
bool write_png(const std::string& path, const Image& image, std::string* why);
// Reads an RGB or RGBA PNG (alpha dropped) into `image`. With `width` and `height`
// given, a file of another size is refused from its header, before anything is decoded.
bool read_png(const std::string& path, Image* image, std::string* why, int width = 0,
              int height = 0);
// The width and height in the header of the PNG file at `path`, reading nothing more.
bool read_png_size(const std::string& path, int* width, int* height, std::string* why);

}  // namespace host
