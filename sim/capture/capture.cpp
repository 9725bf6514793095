/*
 * Records the LCD as an animation with two threads. The application's thread enters on_change(),
 * which queues a picture with its time and label; the encoder's thread takes pictures in order,
 * composes them and adds them to the WebP. `mutex_` guards the queue and the counts, and
 * `changed_` wakes both sides. start() must succeed before finish(), which joins the encoder
 * before it reads the encoder's fields.
 */
#include "sim/capture/capture.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

#include "host/clock.h"
#include "host/devices.h"
#include "host/display.h"
#include "host/events.h"
#include "host/glyphs.h"
#include "host/notify.h"
#include "host/webp.h"
#include "platform/em.h"
#include "sim/run/harness.h"
#include "sim/script/keys.h"

namespace sim {

namespace {

// Frames waiting for the encoder; past this the application's thread waits for it, so
// that a fast headless run cannot pile up the LCD's pictures in memory.
constexpr std::size_t kMaxQueued = 64;

constexpr std::uint8_t kBandColor[3] = {32, 32, 32};
constexpr std::uint8_t kLabelColor[3] = {240, 240, 240};
constexpr int kLabelSize = 14;  // text size in the band at zoom 1
constexpr int kLabelMargin = 6;

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(host::clock::now()).count();
}

// Keeps a gap within what a frame may last: 50 ms becomes 200.
std::int64_t shown_for(std::int64_t gap) {
  return std::clamp<std::int64_t>(gap, kMinFrameMs, host::kWebpMaxFrameMs);
}

}  // namespace

std::vector<std::int64_t> frame_durations(const std::vector<std::int64_t>& times_ms) {
  std::vector<std::int64_t> durations;
  // Times 0, 50 and 1050 give 200, 1000 and 2000: two gaps, then the fixed time of the last frame,
  // which has no successor. The loop's `i + 1` also keeps an empty list from wrapping below zero.
  for (std::size_t i = 0; i + 1 < times_ms.size(); ++i) {
    durations.push_back(shown_for(times_ms[i + 1] - times_ms[i]));
  }
  if (!times_ms.empty()) durations.push_back(kLastFrameMs);
  return durations;
}

std::string key_label(std::int32_t code, char highlighted) {
  if (code == 0) return "";
  const char* name = key_name(code);
  // A code without a script name still gets a label, such as "key 99".
  std::string label = name != nullptr ? name : "key " + std::to_string(code);
  if ((code == kEMButtonSelect || code == kEMButtonSoftSelect) && highlighted != '\0') {
    label += ' ';
    label += highlighted;
  }
  return label;
}

host::Image compose_frame(const host::Image& lcd, int zoom, host::GlyphSource* glyphs,
                          const std::string& label) {
  host::Image out;
  out.width = lcd.width * zoom;
  // Without glyphs there is no band, and the picture is only scaled.
  const int band = glyphs != nullptr ? kKeyBandHeight * zoom : 0;
  out.height = lcd.height * zoom + band;
  out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
  const std::size_t out_row = static_cast<std::size_t>(out.width) * 3;
  for (int y = 0; y < lcd.height; ++y) {
    std::uint8_t* row = &out.rgb[static_cast<std::size_t>(y) * zoom * out_row];
    const std::uint8_t* source = &lcd.rgb[static_cast<std::size_t>(y) * lcd.width * 3];
    for (int x = 0; x < lcd.width; ++x) {
      for (int k = 0; k < zoom; ++k) std::memcpy(row + (x * zoom + k) * 3, source + x * 3, 3);
    }
    // The first output row of each source row is built pixel by pixel, then copied for the other
    // zoom - 1 rows.
    for (int k = 1; k < zoom; ++k) std::memcpy(row + k * out_row, row, out_row);
  }
  if (band == 0) return out;

  const int top = lcd.height * zoom;
  for (std::size_t i = static_cast<std::size_t>(top) * out_row; i < out.rgb.size(); i += 3) {
    std::memcpy(&out.rgb[i], kBandColor, 3);
  }
  const int size = kLabelSize * zoom;
  // Centres the text in the band: at zoom 1, (20 - 14) / 2 puts it 3 rows below the LCD.
  const int cell_top = top + (band - size) / 2;
  const int left = kLabelMargin * zoom;
  const host::LineCoverage line = host::line_coverage(*glyphs, label, size);
  const int rows = std::min(size, out.height - cell_top);
  // A label too long for the picture is cut at the right edge.
  const int columns = std::min(line.width, out.width - left);
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const int ink = line.coverage[static_cast<std::size_t>(row) * line.width + column];
      std::uint8_t* pixel =
          &out.rgb[static_cast<std::size_t>(cell_top + row) * out_row + (left + column) * 3];
      for (int k = 0; k < 3; ++k) {
        // Blends from band to label colour by coverage, rounding to nearest: ink 0 gives 32, 128
        // gives 136 and 255 gives 240.
        pixel[k] = static_cast<std::uint8_t>(
            kBandColor[k] + ((kLabelColor[k] - kBandColor[k]) * ink + 127) / 255);
      }
    }
  }
  return out;
}

LcdRecorder::LcdRecorder() = default;

LcdRecorder::~LcdRecorder() {
  // Joins the encoder, since destroying a joinable std::thread would terminate the program.
  if (!listening_) return;
  stop_listening();
}

bool LcdRecorder::start(const CaptureSettings& settings, bool from_reset, std::string* why,
                        host::OutputFile* out) {
  std::string ignored;
  // Lets every failure below write its reason without a null check.
  if (why == nullptr) why = &ignored;
  if (listening_) {
    *why = "already recording";
    return false;
  }
  if (settings.zoom < 1 || settings.zoom > kMaxAnimationZoom) {
    *why = "the zoom must be 1 to " + std::to_string(kMaxAnimationZoom);
    return false;
  }
  settings_ = settings;
  out_ = out;
  glyphs_.reset();
  if (settings.keys) {
    glyphs_ = host::open_glyph_source(font_pattern(), why);
    if (glyphs_ == nullptr) return false;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The listener goes in while disarmed, so a change during the setup returns early from
    // on_change().
    armed_ = false;
    closing_ = false;
    captured_ = 0;
    queue_.clear();
  }
  animation_.reset();
  failure_.clear();
  last_time_ = last_start_ = 0;
  listener_ = host::add_change_listener([this] { on_change(); });
  listening_ = true;
  {
    // Armed after the listener is in, so that no update falls between the two; one
    // that came meanwhile is in the counts read here.
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = true;
    if (from_reset) {
      // Counts from zero with the LCD off, so the first update or switch after the reset differs
      // and is captured.
      seen_updates_ = 0;
      seen_lcd_ = false;
    } else {
      seen_updates_ = host::display::update_count();
      seen_lcd_ = host::lcd::enabled();
      // The opening picture has no key behind it. It waits in the queue until the encoder starts
      // below.
      capture("");
    }
  }
  // Started last: the encoder uses the animation, glyphs and times set above without a lock.
  worker_ = std::thread([this] { encode_loop(); });
  return true;
}

void LcdRecorder::on_change() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!armed_) return;
  const std::uint64_t updates = host::display::update_count();
  const bool lcd = host::lcd::enabled();
  if (updates == seen_updates_ && lcd == seen_lcd_) return;  // an LED, or the end
  const bool lcd_switched = lcd != seen_lcd_;
  // Noted before the wait below, which gives up the mutex.
  seen_updates_ = updates;
  seen_lcd_ = lcd;
  // Only the application's thread draws and switches the LCD, so its state can be read
  // here. The LCD switches after the start only by its key, which is recorded only
  // after the switch.
  std::string label;
  if (settings_.keys) {
    if (lcd_switched) {
      // A switch before the application has asked for any event gets no label.
      if (host::events::get_calls() > 0) label = key_label(kEMButtonLcd, '\0');
    } else {
      const Snapshot state = take_snapshot();
      label = key_label(state.last_button, keypad_character(state.cursor_x, state.cursor_y));
    }
  }
  // Holds up the application's thread while 64 pictures wait; closing ends the wait too.
  changed_.wait(lock, [this] { return queue_.size() < kMaxQueued || closing_; });
  capture(std::move(label));
}

void LcdRecorder::capture(std::string label) {
  queue_.push_back(Shot{host::display::lcd_image(), now_ms(), std::move(label)});
  ++captured_;
  // Wakes all, because the encoder and a blocked on_change() wait on the same condition.
  changed_.notify_all();
}

int LcdRecorder::frames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return captured_;
}

void LcdRecorder::encode_loop() {
  for (;;) {
    Shot shot;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return !queue_.empty() || closing_; });
      // Leaves only when closing and empty, so pictures queued before the stop are still encoded.
      if (queue_.empty()) return;
      shot = std::move(queue_.front());
      queue_.pop_front();
      changed_.notify_all();
    }
    // After a failure the queue is still drained, or a full one would block the application's
    // thread.
    if (!failure_.empty()) continue;
    const host::Image frame = compose_frame(shot.lcd, settings_.zoom, glyphs_.get(), shot.label);
    std::int64_t start = 0;
    if (animation_ == nullptr) {
      animation_ = std::make_unique<host::WebpAnimation>(frame.width, frame.height);
      if (out_ != nullptr) animation_->write_to(out_);
    } else {
      // Builds on the previous start, not on the capture clock, so a stretched gap shifts all
      // later frames: captures at 0, 50 and 1050 start at 0, 200 and 1200.
      start = last_start_ + shown_for(shot.time_ms - last_time_);
    }
    if (!animation_->add(frame, start, &failure_)) continue;
    last_time_ = shot.time_ms;
    last_start_ = start;
  }
}

void LcdRecorder::stop_listening() {
  // Taken out first, then the encoder is told to close and joined.
  host::remove_change_listener(listener_);
  listening_ = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
    armed_ = false;
  }
  changed_.notify_all();
  if (worker_.joinable()) worker_.join();
}

bool LcdRecorder::finish(std::vector<std::uint8_t>* file, std::string* why) {
  std::string ignored;
  if (why == nullptr) why = &ignored;
  if (!listening_) {
    *why = "not recording";
    return false;
  }
  stop_listening();
  // Read without the mutex, which is fine only after the join above.
  if (!failure_.empty()) {
    *why = failure_;
    return false;
  }
  if (animation_ == nullptr) {
    *why = "the LCD showed nothing to record";
    return false;
  }
  // The end time gives the last frame its duration.
  return animation_->finish(last_start_ + kLastFrameMs, file, why);
}

}  // namespace sim
