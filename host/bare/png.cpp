// PNG in a build with no PNG coder (the PowerPC one): every picture is refused with the
// reason, which the simulator gives before a run that would need one.
#include "host/png.h"
#include "host/png_codec.h"

namespace host {
namespace {
constexpr const char* kUnavailable = "pictures are not available in " PLENVIK_BUILD_NAME " (no libpng)";
}  // namespace

bool png_available(std::string* why) {
  if (why) *why = kUnavailable;
  return false;
}

bool encode_png(const Image& /*image*/, std::string* /*bytes*/, std::string* why) {
  return png_available(why);
}

void png_written(const std::string& /*path*/, const std::string& /*bytes*/) {}

bool read_png(const std::string& /*path*/, Image* /*image*/, std::string* why, int /*width*/,
              int /*height*/) {
  return png_available(why);
}

}  // namespace host
