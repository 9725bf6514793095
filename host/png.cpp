/*
 * Writes and reads PNG files through libpng's simplified API. A write encodes into a temporary
 * file beside the target, flushes and closes it, and only then renames it into place; the first
 * step to fail supplies the reason. A read checks the header's size before allocating, decodes to
 * RGBA and copies out the colour bytes. Both accept a null `why` by pointing it at a local string.
 */
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/png.h"

namespace host {
namespace {

constexpr png_uint_32 kMaxReadSide = 16384;  // larger files are refused, not allocated

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool write_png(const std::string& path, const Image& image, std::string* why) {
  std::string ignored;
  if (!why) why = &ignored;
  // The signs are tested before the cast, which would turn a negative width into a huge size. A 2
  // x 2 image needs exactly 12 bytes.
  if (image.width <= 0 || image.height <= 0 ||
      image.rgb.size() != static_cast<std::size_t>(image.width) * image.height * 3) {
    *why = "cannot write " + path + ": the image is empty or its pixels do not match its size";
    return false;
  }
  // A temporary file in the same folder, renamed over the target once complete, so that
  // a failure leaves neither a partial file nor a damaged older one.
  std::string temporary = folder_of(path) + "/.png-XXXXXX";
  // mkstemp overwrites the XXXXXX in place, so it needs a writable, null-terminated buffer.
  std::vector<char> name(temporary.begin(), temporary.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    *why = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  temporary = name.data();
  fchmod(fd, 0644);  // mkstemp's 0600 would hide the picture from other users
  FILE* file = fdopen(fd, "wb");
  if (!file) {
    *why = "cannot write " + path + ": " + std::strerror(errno);
    // Without a stream to own it, the descriptor must be closed by hand.
    close(fd);
    unlink(temporary.c_str());
    return false;
  }
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB;
  const bool encoded =
      png_image_write_to_stdio(&png, file, 0, image.rgb.data(), image.width * 3, nullptr) != 0;
  std::string failure;
  if (!encoded) failure = std::string("libpng: ") + png.message;
  png_image_free(&png);
  // Flushed to disk before the rename, so that the target's name never leads to data still in
  // memory. fclose below runs even after a failure, since it also releases the descriptor.
  const bool flushed = std::fflush(file) == 0 && fsync(fileno(file)) == 0;
  if (encoded && !flushed) failure = std::strerror(errno);
  const bool closed = std::fclose(file) == 0;
  if (encoded && flushed && !closed) failure = std::strerror(errno);
  if (failure.empty() && std::rename(temporary.c_str(), path.c_str()) != 0) {
    failure = std::strerror(errno);
  }
  if (!failure.empty()) {
    unlink(temporary.c_str());
    *why = "cannot write " + path + ": " + failure;
    return false;
  }
  return true;
}

bool read_png(const std::string& path, Image* image, std::string* why) {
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
  // At the limit, 16384 x 16384 RGBA pixels take 1 GiB, which still fits PNG_IMAGE_SIZE's 32-bit
  // arithmetic.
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
  // Must be set before PNG_IMAGE_SIZE, which works out the buffer from the format.
  png.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(png));
  if (png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr) == 0) {
    *why = "cannot read " + path + ": " + png.message;
    png_image_free(&png);
    return false;
  }
  const std::size_t pixels = static_cast<std::size_t>(png.width) * png.height;
  // `image` is first touched here, so a failed read leaves it as it was.
  image->width = static_cast<int>(png.width);
  image->height = static_cast<int>(png.height);
  image->rgb.resize(pixels * 3);
  for (std::size_t i = 0; i < pixels; ++i) {
    // Pixel 1 copies bytes 4 to 6 into 3 to 5 and skips its alpha at byte 7.
    std::memcpy(&image->rgb[i * 3], &rgba[i * 4], 3);
  }
  return true;
}

}  // namespace host
