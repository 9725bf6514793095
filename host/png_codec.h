// The parts of host/png.h that each build codes its own way: host/linux/png.cpp with
// libpng, host/web/png.cpp through JavaScript. host/png_file.cpp holds what the two share.
#pragma once
#include <string>

#include "host/image.h"

namespace host {

// False with a one-line reason when `image` has no pixels or they do not match its size.
bool png_image_ok(const Image& image, std::string* why);
// Told of each PNG file write_png has put in place (the page offers it as a download).
void png_written(const std::string& path, const std::string& bytes);

}  // namespace host
