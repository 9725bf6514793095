// PNG files in the WebAssembly builds, where libpng is not available: the pixels go to the
// JavaScript side, which encodes them (Node: web/node/png.js; the page: the browser's own
// encoder, as a download) and reads reference files back.
#include <emscripten.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "host/image.h"

// Each returns null on success, else a malloc'd one-line reason.
EM_JS(char*, plenvik_png_write, (const char* path, int width, int height, const unsigned char* rgb), {
  const hook = Module['plenvikWritePng'];
  const text = UTF8ToString(path);
  const failure = hook ? hook(text, width, height, HEAPU8.slice(rgb, rgb + width * height * 3))
                       : 'files cannot be written here';
  return failure ? allocateUTF8(failure) : 0;
});

// Stores the picture's size at `size` (two ints) and its RGB bytes at a malloc'd block
// whose address goes to `pixels`.
EM_JS(char*, plenvik_png_read, (const char* path, int* size, unsigned char** pixels), {
  const hook = Module['plenvikReadPng'];
  if (!hook) return allocateUTF8('files cannot be read here');
  const picture = hook(UTF8ToString(path));
  if (typeof picture === 'string') return allocateUTF8(picture);
  const block = _malloc(Math.max(1, picture.rgb.length));
  HEAPU8.set(picture.rgb, block);
  HEAP32[size >> 2] = picture.width;
  HEAP32[(size >> 2) + 1] = picture.height;
  HEAPU32[pixels >> 2] = block;
  return 0;
});

namespace host {
namespace {

bool failed(char* reason, const std::string& what, std::string* why) {
  if (!reason) return false;
  if (why) *why = what + ": " + reason;
  std::free(reason);
  return true;
}

}  // namespace

bool write_png(const std::string& path, const Image& image, std::string* why) {
  if (image.width <= 0 || image.height <= 0 ||
      image.rgb.size() != static_cast<std::size_t>(image.width) * image.height * 3) {
    if (why) *why = "cannot write " + path + ": the image is empty or its pixels do not match its size";
    return false;
  }
  return !failed(plenvik_png_write(path.c_str(), image.width, image.height, image.rgb.data()),
                 "cannot write " + path, why);
}

bool read_png(const std::string& path, Image* image, std::string* why) {
  int size[2] = {0, 0};
  unsigned char* pixels = nullptr;
  if (failed(plenvik_png_read(path.c_str(), size, &pixels), "cannot read " + path, why)) {
    return false;
  }
  image->width = size[0];
  image->height = size[1];
  image->rgb.assign(pixels, pixels + static_cast<std::size_t>(size[0]) * size[1] * 3);
  std::free(pixels);
  return true;
}

}  // namespace host
