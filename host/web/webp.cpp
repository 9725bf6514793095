// Animated WebP where libwebp is not available (the WebAssembly builds, the PowerPC
// one): every animation is refused with the reason.
#include "host/webp.h"

namespace host {

namespace {
#ifndef PLENVIK_BUILD_NAME
#define PLENVIK_BUILD_NAME "the WebAssembly build"
#endif
constexpr const char* kUnavailable =
    "animated WebP is not available in " PLENVIK_BUILD_NAME " (no libwebp)";
}  // namespace

bool webp_animation_available(std::string* why) {
  if (why) *why = kUnavailable;
  return false;
}

struct WebpAnimation::Encoder {};

WebpAnimation::WebpAnimation(int width, int height) : width_(width), height_(height) {
  failure_ = kUnavailable;
}

WebpAnimation::~WebpAnimation() = default;

void WebpAnimation::write_to(OutputFile* /*out*/) {}

bool WebpAnimation::add(const Image& /*frame*/, std::int64_t /*start_ms*/, std::string* why) {
  if (why) *why = failure_;
  return false;
}

bool WebpAnimation::finish(std::int64_t /*end_ms*/, std::vector<std::uint8_t>* /*file*/,
                           std::string* why) {
  if (why) *why = failure_;
  return false;
}

}  // namespace host
