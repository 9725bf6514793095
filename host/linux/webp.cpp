#include "host/webp.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <climits>

namespace host {

struct WebpAnimation::Encoder {
  WebPAnimEncoder* encoder = nullptr;
  WebPConfig config;
  ~Encoder() {
    if (encoder != nullptr) WebPAnimEncoderDelete(encoder);
  }
};

namespace {

std::string encoder_error(WebPAnimEncoder* encoder) {
  const char* message = WebPAnimEncoderGetError(encoder);
  return std::string("libwebp: ") + (message != nullptr && *message ? message : "encoding failed");
}

}  // namespace

bool webp_animation_available(std::string* /*why*/) { return true; }

WebpAnimation::WebpAnimation(int width, int height)
    : encoder_(std::make_unique<Encoder>()), width_(width), height_(height) {
  WebPAnimEncoderOptions options;
  if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&encoder_->config)) {
    failure_ = "libwebp: the library does not match its headers";
    return;
  }
  options.anim_params.loop_count = 0;  // for ever
  options.anim_params.bgcolor = 0xff000000;
  // Each frame only as the rectangle that changed: the LCD changes a key at a time.
  options.kmax = 0;
  options.kmin = 0;
  options.allow_mixed = 0;
  WebPConfig& config = encoder_->config;
  config.lossless = 1;
  config.exact = 1;
  config.quality = 75;
  config.method = 4;
  config.thread_level = 0;  // one thread: the same frames give the same bytes
  if (width <= 0 || height <= 0 || !WebPValidateConfig(&config)) {
    failure_ = "libwebp: cannot encode " + std::to_string(width) + " x " + std::to_string(height);
    return;
  }
  encoder_->encoder = WebPAnimEncoderNew(width, height, &options);
  if (encoder_->encoder == nullptr) failure_ = "libwebp: cannot start an animation";
}

WebpAnimation::~WebpAnimation() = default;

bool WebpAnimation::add(const Image& frame, std::int64_t start_ms, std::string* why) {
  std::string ignored;
  if (why == nullptr) why = &ignored;
  if (!failure_.empty()) {
    *why = failure_;
    return false;
  }
  if (frame.width != width_ || frame.height != height_ ||
      frame.rgb.size() != static_cast<std::size_t>(width_) * height_ * 3) {
    *why = "a frame of " + std::to_string(frame.width) + " x " + std::to_string(frame.height) +
           " in an animation of " + std::to_string(width_) + " x " + std::to_string(height_);
    return false;
  }
  const std::int64_t step = start_ms - last_start_;
  if (start_ms < 0 || start_ms >= INT_MAX || (frames_ > 0 && (step < 1 || step > kWebpMaxFrameMs))) {
    *why = "frame " + std::to_string(frames_ + 1) + " starts at " + std::to_string(start_ms) +
           " ms, after " + std::to_string(last_start_) + " ms";
    return false;
  }
  WebPPicture picture;
  if (!WebPPictureInit(&picture)) {
    failure_ = *why = "libwebp: the library does not match its headers";
    return false;
  }
  picture.use_argb = 1;
  picture.width = width_;
  picture.height = height_;
  bool added = WebPPictureImportRGB(&picture, frame.rgb.data(), width_ * 3) != 0;
  if (!added) {
    failure_ = *why = "libwebp: out of memory";
  } else if (!WebPAnimEncoderAdd(encoder_->encoder, &picture, static_cast<int>(start_ms),
                                 &encoder_->config)) {
    failure_ = *why = encoder_error(encoder_->encoder);
    added = false;
  }
  WebPPictureFree(&picture);
  if (!added) return false;
  ++frames_;
  last_start_ = start_ms;
  return true;
}

bool WebpAnimation::finish(std::int64_t end_ms, std::vector<std::uint8_t>* file,
                           std::string* why) {
  std::string ignored;
  if (why == nullptr) why = &ignored;
  if (!failure_.empty()) {
    *why = failure_;
    return false;
  }
  if (frames_ == 0) {
    *why = "an animation without frames";
    return false;
  }
  const std::int64_t step = end_ms - last_start_;
  if (end_ms >= INT_MAX || step < 1 || step > kWebpMaxFrameMs) {
    *why = "the last frame ends at " + std::to_string(end_ms) + " ms, after " +
           std::to_string(last_start_) + " ms";
    return false;
  }
  // A null frame only sets the end of the last one.
  if (!WebPAnimEncoderAdd(encoder_->encoder, nullptr, static_cast<int>(end_ms), nullptr)) {
    failure_ = *why = encoder_error(encoder_->encoder);
    return false;
  }
  WebPData data;
  WebPDataInit(&data);
  if (!WebPAnimEncoderAssemble(encoder_->encoder, &data)) {
    failure_ = *why = encoder_error(encoder_->encoder);
    return false;
  }
  file->assign(data.bytes, data.bytes + data.size);
  WebPDataClear(&data);
  failure_ = "the animation has been finished";
  return true;
}

}  // namespace host
