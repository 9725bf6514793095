// The parts of host/png.h that each build codes its own way: host/linux/png.cpp with
// libpng, host/web/png.cpp through JavaScript. host/png_file.cpp holds what the two share.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/image.h"

namespace host {

// False with a one-line reason when `image` has no pixels or they do not match its size.
bool png_image_ok(const Image& image, std::string* why);
// The size in the header at the start of a PNG file (`size` bytes at `bytes`, at least the
// first 24); false with a reason when they are not the start of a PNG file.
bool png_header_size(const unsigned char* bytes, std::size_t size, std::uint32_t* width,
                     std::uint32_t* height, std::string* why);
// False with the reason when a header's size is not the `width` x `height` expected.
bool png_size_expected(std::uint32_t found_width, std::uint32_t found_height, int width,
                       int height, std::string* why);
// Told of each PNG file write_png has put in place (the page offers it as a download).
void png_written(const std::string& path, const std::string& bytes);

}  // namespace host
