#include <png.h>
#include <cstring>
#include <string>
#include <vector>

#include "host/png.h"
#include "host/png_codec.h"

namespace host {
namespace {

constexpr png_uint_32 kMaxReadSide = 16384;  // larger files are refused, not allocated

}  // namespace

bool png_available(std::string* /*why*/) { return true; }

bool encode_png(const Image& image, std::string* bytes, std::string* why) {
  if (!png_image_ok(image, why)) return false;
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // The first call only measures.
  bool encoded = png_image_write_to_memory(&png, nullptr, &size, 0, image.rgb.data(),
                                           image.width * 3, nullptr) != 0;
  if (encoded) {
    bytes->resize(size);
    encoded = png_image_write_to_memory(&png, bytes->data(), &size, 0, image.rgb.data(),
                                        image.width * 3, nullptr) != 0;
    bytes->resize(size);
  }
  if (!encoded) *why = std::string("libpng: ") + png.message;
  png_image_free(&png);
  return encoded;
}

// Nothing on Linux watches the files written.
void png_written(const std::string&, const std::string&) {}

bool read_png(const std::string& path, Image* image, std::string* why, int width, int height) {
  std::string ignored;
  if (!why) why = &ignored;
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
    *why = "cannot read " + path + ": " + png.message;
    png_image_free(&png);
    return false;
  }
  // begin_read has read the header only: a size not asked for costs no decoding.
  if (!png_size_expected(png.width, png.height, width, height, why)) {
    *why = "cannot read " + path + ": " + *why;
    png_image_free(&png);
    return false;
  }
  if (png.width > kMaxReadSide || png.height > kMaxReadSide) {
    *why = "cannot read " + path + ": " + std::to_string(png.width) + " x " +
           std::to_string(png.height) + " pixels is larger than " +
           std::to_string(kMaxReadSide) + " a side";
    png_image_free(&png);
    return false;
  }
  // 16-bit files are taken as sRGB like 8-bit ones; read with alpha, then drop it, so
  // that nothing is composited.
  png.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
  png.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(png));
  if (png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr) == 0) {
    *why = "cannot read " + path + ": " + png.message;
    png_image_free(&png);
    return false;
  }
  const std::size_t pixels = static_cast<std::size_t>(png.width) * png.height;
  image->width = static_cast<int>(png.width);
  image->height = static_cast<int>(png.height);
  image->rgb.resize(pixels * 3);
  for (std::size_t i = 0; i < pixels; ++i) {
    std::memcpy(&image->rgb[i * 3], &rgba[i * 4], 3);
  }
  return true;
}

}  // namespace host
