// What the PNG coding of both builds shares; encode_png, read_png and png_written are
// each build's own (host/linux/png.cpp, host/web/png.cpp).
#include <cerrno>
#include <cstdio>
#include <cstring>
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

// The outputs are set only on success. `size` may be short, even 0, and is checked before any byte
// is looked at.
bool png_header_size(const unsigned char* bytes, std::size_t size, std::uint32_t* width,
                     std::uint32_t* height, std::string* why) {
  // The signature, then the IHDR chunk's length (13), its type and the two sizes.
  static const unsigned char kStart[16] = {137, 80, 78, 71, 13, 10, 26, 10,
                                           0,   0,  0,  13, 'I', 'H', 'D', 'R'};
  // 24 bytes are the 16 fixed ones plus two 4-byte sizes.
  if (size < 24 || std::memcmp(bytes, kStart, sizeof kStart) != 0) {
    *why = "not a PNG file";
    return false;
  }
  const auto big_endian = [](const unsigned char* b) {
    // Each byte is widened before its shift, as a plain one would become a signed int and 128 <<
    // 24 would not fit. Bytes 0, 0, 1, 64 give 256 + 64 = 320.
    return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
  };
  *width = big_endian(bytes + 16);
  *height = big_endian(bytes + 20);
  return true;
}

bool png_size_expected(std::uint32_t found_width, std::uint32_t found_height, int width,
                       int height, std::string* why) {
  // A zero or negative side means that no size was asked for, so whatever was found passes.
  if (width <= 0 || height <= 0) return true;
  if (found_width == static_cast<std::uint32_t>(width) &&
      found_height == static_cast<std::uint32_t>(height)) {
    return true;
  }
  *why = std::to_string(found_width) + " x " + std::to_string(found_height) + " pixels, not " +
         std::to_string(width) + " x " + std::to_string(height);
  return false;
}

bool read_png_size(const std::string& path, int* width, int* height, std::string* why) {
  std::string ignored;
  if (!why) why = &ignored;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    *why = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  unsigned char start[24];
  // A file shorter than 24 bytes gives a smaller `got`, which png_header_size refuses, so the
  // unfilled part of `start` is never used.
  const std::size_t got = std::fread(start, 1, sizeof start, file);
  std::fclose(file);
  std::uint32_t w = 0, h = 0;
  // The callee leaves its bare reason in `why`, and the path is then put in front of it.
  if (!png_header_size(start, got, &w, &h, why)) {
    *why = "cannot read " + path + ": " + *why;
    return false;
  }
  // Sizes past int are no picture anyone can compare with; the decoder refuses them too.
  *width = static_cast<int>(w > 0x7fffffffu ? 0x7fffffffu : w);
  *height = static_cast<int>(h > 0x7fffffffu ? 0x7fffffffu : h);
  return true;
}

// The picture is encoded whole in memory before the output file is opened, so an encoding failure
// never reaches the target.
bool write_png(const std::string& path, const Image& image, std::string* why) {
  std::string ignored;
  if (!why) why = &ignored;
  std::string bytes;
  if (!encode_png(image, &bytes, why)) {
    *why = "cannot write " + path + ": " + *why;
    return false;
  }
  // The reason is passed on as it stands, without the prefix added above.
  if (!write_output_file(path, bytes, why)) return false;
  // Reached only once the write has succeeded, so no failed file is announced.
  png_written(path, bytes);
  return true;
}

}  // namespace host
