// Animated WebP in the WebAssembly builds: libwebp is not available there, so every
// animation is refused with the reason.
#include "host/webp.h"

namespace host {

namespace {
constexpr const char* kUnavailable =
    "animated WebP is not available in the WebAssembly build (no libwebp)";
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
