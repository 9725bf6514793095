// A recording of the LCD as an animated lossless WebP: one frame for each display
// update and each switch of the LCD controller, timed by the host's clock.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/image.h"
#include "sim/run/run_options.h"

namespace host {
class OutputFile;
class WebpAnimation;
class GlyphSource;
}  // namespace host

namespace sim {

// How long a frame is shown: the time until the next frame, but at least
// kMinFrameMs (keys of a script without waits come at one instant) and at most what a
// WebP frame can hold; the last frame is shown kLastFrameMs.
constexpr std::int64_t kMinFrameMs = 200;
constexpr std::int64_t kLastFrameMs = 2000;
constexpr int kMaxAnimationZoom = 8;

// The shown durations of frames captured at `times_ms` (non-decreasing), by the rule above.
std::vector<std::int64_t> frame_durations(const std::vector<std::int64_t>& times_ms);

// The band under the LCD with the key's name, `zoom` times kKeyBandHeight rows.
constexpr int kKeyBandHeight = 20;

// The name of the key behind a frame: the script's name of the code ("right"), with the
// keypad's character for a select ("select 7"); empty for none.
std::string key_label(std::int32_t code, char highlighted);

// `lcd` scaled `zoom` times, nearest-neighbour; with `glyphs`, a band underneath with
// `label` in it.
host::Image compose_frame(const host::Image& lcd, int zoom, host::GlyphSource* glyphs,
                          const std::string& label);

class LcdRecorder {
 public:
  LcdRecorder();
  ~LcdRecorder();  // stops a recording in progress and drops it
  LcdRecorder(const LcdRecorder&) = delete;
  LcdRecorder& operator=(const LcdRecorder&) = delete;

  // Starts listening to the host. `from_reset`: the host is about to be reset for a
  // new start of the application, and the first frame is its first display update;
  // otherwise the first frame is the LCD as it stands now. With `out` (a file, not a
  // stream) the animation is written into it as the frames come and finish() leaves
  // `file` empty; the caller commits `out`. False with a reason.
  bool start(const CaptureSettings& settings, bool from_reset, std::string* why,
             host::OutputFile* out = nullptr);
  // Stops listening and returns the encoded file. False with a one-line reason.
  bool finish(std::vector<std::uint8_t>* file, std::string* why);
  bool recording() const { return listening_; }
  int frames() const;  // captured so far

 private:
  struct Shot {
    host::Image lcd;
    std::int64_t time_ms = 0;
    std::string label;
  };
  void on_change();
  void capture(std::string label);  // under mutex_
  void encode_loop();
  void stop_listening();

  CaptureSettings settings_;
  host::OutputFile* out_ = nullptr;
  std::uint64_t listener_ = 0;
  bool listening_ = false;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool armed_ = false;
  std::uint64_t seen_updates_ = 0;
  bool seen_lcd_ = false;
  std::deque<Shot> queue_;
  bool closing_ = false;
  int captured_ = 0;

  // The encoder's thread owns these.
  std::thread worker_;
  std::unique_ptr<host::WebpAnimation> animation_;
  std::unique_ptr<host::GlyphSource> glyphs_;
  std::int64_t last_time_ = 0;
  std::int64_t last_start_ = 0;
  std::string failure_;
};

}  // namespace sim
