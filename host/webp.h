// Lossless animated WebP of images of one size, encoded by libwebp's animation encoder.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/image.h"

namespace host {

// The longest a WebP frame can be shown, in milliseconds (a 24-bit field).
constexpr std::int64_t kWebpMaxFrameMs = (1 << 24) - 1;

// Whether this build can encode animations; when not, `why` says so in one line.
bool webp_animation_available(std::string* why);

class WebpAnimation {
 public:
  // A frame equal to the one before is not stored: libwebp lengthens the one before.
  WebpAnimation(int width, int height);
  ~WebpAnimation();
  WebpAnimation(const WebpAnimation&) = delete;
  WebpAnimation& operator=(const WebpAnimation&) = delete;

  // Adds `frame` (of the animation's size), shown from `start_ms` until the next frame
  // starts. Starts must grow by 1 to kWebpMaxFrameMs from frame to frame and stay
  // below 2^31. False with a one-line reason; the animation is then unusable.
  bool add(const Image& frame, std::int64_t start_ms, std::string* why);
  // Ends the last frame at `end_ms` and returns the whole file. False with a reason.
  bool finish(std::int64_t end_ms, std::vector<std::uint8_t>* file, std::string* why);

  int frames() const { return frames_; }

 private:
  struct Encoder;
  std::unique_ptr<Encoder> encoder_;
  int width_;
  int height_;
  int frames_ = 0;
  std::int64_t last_start_ = 0;
  std::string failure_;  // why the animation became unusable
};

}  // namespace host
