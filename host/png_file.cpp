// What the PNG coding of both builds shares; encode_png, read_png and png_written are
// each build's own (host/linux/png.cpp, host/web/png.cpp).
#include <string>

#include "host/output_file.h"
#include "host/png.h"
#include "host/png_codec.h"

namespace host {

bool png_image_ok(const Image& image, std::string* why) {
  if (image.width > 0 && image.height > 0 &&
      image.rgb.size() == static_cast<std::size_t>(image.width) * image.height * 3) {
    return true;
  }
  *why = "the image is empty or its pixels do not match its size";
  return false;
}

bool write_png(const std::string& path, const Image& image, std::string* why) {
  std::string ignored;
  if (!why) why = &ignored;
  std::string bytes;
  if (!encode_png(image, &bytes, why)) {
    *why = "cannot write " + path + ": " + *why;
    return false;
  }
  if (!write_output_file(path, bytes, why)) return false;
  png_written(path, bytes);
  return true;
}

}  // namespace host
