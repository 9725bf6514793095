// Lossless animated WebP of images of one size: each frame encoded by libwebp as the
// rectangle that changed, and the container's chunks (RIFF, VP8X, ANIM, ANMF) written as
// the frames come, so that the time and memory a frame costs do not grow with the file.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/image.h"

namespace host {

class OutputFile;

// The longest a WebP frame can be shown, in milliseconds (a 24-bit field).
constexpr std::int64_t kWebpMaxFrameMs = (1 << 24) - 1;

// Whether this build can encode animations; when not, `why` says so in one line.
bool webp_animation_available(std::string* why);

class WebpAnimation {
 public:
  // A frame equal to the one before is not stored: the one before is shown longer.
  WebpAnimation(int width, int height);
  ~WebpAnimation();
  WebpAnimation(const WebpAnimation&) = delete;
  WebpAnimation& operator=(const WebpAnimation&) = delete;

  // Writes the file into `out` as it goes rather than keeping it for finish(); `out` must
  // not be a stream (the container's size goes in at the start when it is finished).
  // Before the first add().
  void write_to(OutputFile* out);

  // Adds `frame` (of the animation's size), shown from `start_ms` until the next frame
  // starts. Starts must grow by 1 to kWebpMaxFrameMs from frame to frame. False with a
  // one-line reason; the animation is then unusable.
  bool add(const Image& frame, std::int64_t start_ms, std::string* why);
  // Ends the last frame at `end_ms`; the whole file goes into `file`, or, with write_to(),
  // its last bytes into the output, which the caller commits. False with a reason.
  bool finish(std::int64_t end_ms, std::vector<std::uint8_t>* file, std::string* why);

  int frames() const { return frames_; }

 private:
  struct Encoder;
  bool put(const std::uint8_t* bytes, std::size_t size);
  bool flush_pending(std::int64_t duration);
  std::unique_ptr<Encoder> encoder_;
  int width_;
  int height_;
  int frames_ = 0;
  std::int64_t last_start_ = 0;
  std::string failure_;  // why the animation became unusable
};

}  // namespace host
