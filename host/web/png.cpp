// PNG coding in the WebAssembly builds, where libpng is not available: the pixels are
// encoded and decoded on the JavaScript side (Node: web/node/png.js; the page: the
// browser's own encoder), and the files are written and read here as on Linux.
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/png.h"
#include "host/png_codec.h"

// Both return null on success, else a malloc'd one-line reason; what they make is a
// malloc'd block whose address and length they store.
EM_JS(char*, plenvik_png_encode,
      (int width, int height, const unsigned char* rgb, unsigned char** bytes, int* length), {
  const codec = Module['plenvikPng'];
  if (!codec) return allocateUTF8('no PNG encoder here');
  const encoded = codec.encode(width, height, HEAPU8.subarray(rgb, rgb + width * height * 3));
  if (typeof encoded === 'string') return allocateUTF8(encoded);
  const block = _malloc(Math.max(1, encoded.length));
  HEAPU8.set(encoded, block);
  HEAPU32[bytes >> 2] = block;
  HEAP32[length >> 2] = encoded.length;
  return 0;
});

// `size` receives the width and the height, `pixels` the RGB bytes.
EM_JS(char*, plenvik_png_decode,
      (const unsigned char* bytes, int length, int* size, unsigned char** pixels), {
  const codec = Module['plenvikPng'];
  if (!codec || !codec.decode) return allocateUTF8('PNG files cannot be read here');
  const picture = codec.decode(HEAPU8.slice(bytes, bytes + length));
  if (typeof picture === 'string') return allocateUTF8(picture);
  const block = _malloc(Math.max(1, picture.rgb.length));
  HEAPU8.set(picture.rgb, block);
  HEAP32[size >> 2] = picture.width;
  HEAP32[(size >> 2) + 1] = picture.height;
  HEAPU32[pixels >> 2] = block;
  return 0;
});

// Shows the page a PNG file just written (it offers it as a download); Node has no hook.
EM_JS(void, plenvik_png_saved, (const char* path, const char* bytes, int length), {
  const hook = Module['plenvikSaved'];
  if (hook) hook(UTF8ToString(path), HEAPU8.slice(bytes, bytes + length));
});

namespace host {
namespace {

// Takes the reason out of the JavaScript side's answer; true when there was one.
bool failed(char* reason, std::string* why) {
  if (!reason) return false;
  *why = reason;
  std::free(reason);
  return true;
}

}  // namespace

bool png_available(std::string* /*why*/) { return true; }

bool encode_png(const Image& image, std::string* bytes, std::string* why) {
  if (!png_image_ok(image, why)) return false;
  unsigned char* block = nullptr;
  int length = 0;
  if (failed(plenvik_png_encode(image.width, image.height, image.rgb.data(), &block, &length),
             why)) {
    return false;
  }
  bytes->assign(reinterpret_cast<const char*>(block), static_cast<std::size_t>(length));
  std::free(block);
  return true;
}

void png_written(const std::string& path, const std::string& bytes) {
  plenvik_png_saved(path.c_str(), bytes.data(), static_cast<int>(bytes.size()));
}

bool read_png(const std::string& path, Image* image, std::string* why, int width, int height) {
  std::string ignored;
  if (!why) why = &ignored;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    *why = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  // The header's size first: a picture not of the size asked for is never read whole.
  std::string bytes(24, '\0');
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
  std::uint32_t header_width = 0, header_height = 0;
  if (!png_header_size(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                       &header_width, &header_height, why) ||
      !png_size_expected(header_width, header_height, width, height, why)) {
    std::fclose(file);
    *why = "cannot read " + path + ": " + *why;
    return false;
  }
  char chunk[65536];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
    bytes.append(chunk, got);
  }
  std::fclose(file);
  int size[2] = {0, 0};
  unsigned char* pixels = nullptr;
  if (failed(plenvik_png_decode(reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()), size, &pixels),
             why)) {
    *why = "cannot read " + path + ": " + *why;
    return false;
  }
  image->width = size[0];
  image->height = size[1];
  image->rgb.assign(pixels, pixels + static_cast<std::size_t>(size[0]) * size[1] * 3);
  std::free(pixels);
  return true;
}

}  // namespace host
