// The host's view of the display port: its size, font, buffers and update count.
#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "host/devices.h"
#include "host/display.h"
#include "host/glyphs.h"
#include "host/port.h"

namespace host {

using port::Service;
using port::service;

namespace display {

void set_port_size(int width, int height) {
  Service& s = service();
  // The draw lock is taken before the front lock, as in reset(); a path that took them the other
  // way round could deadlock with this one. The size and the front pixels change under one hold of
  // the front lock, so front_buffer() cannot pair a new size with old pixels.
  std::lock_guard<port::DrawLock> lock(s.lock);
  std::lock_guard<std::mutex> front(s.front_lock);
  s.width = std::clamp(width, 1, port::kMaxPortSide);
  s.height = std::clamp(height, 1, port::kMaxPortSide);
  s.clear_buffers();
}

bool load_font(const std::string& pattern, std::string* why) {
  std::string ignored;
  if (!why) why = &ignored;
  // The look-up and the opening of the face run outside the lock.
  std::unique_ptr<GlyphSource> glyphs = open_glyph_source(pattern, why);
  Service& s = service();
  std::lock_guard<port::DrawLock> lock(s.lock);
  // Set before the failure test, so that a load that fails still counts as having asked.
  s.font_asked = true;
  if (!glyphs) return false;  // the font in use, if any, stays
  s.set_glyphs(std::move(glyphs));
  return true;
}

Image front_buffer() {
  Service& s = service();
  std::lock_guard<std::mutex> lock(s.front_lock);
  Image image;
  image.width = s.width;
  image.height = s.height;
  image.rgb = s.front;
  return image;
}

Image lcd_image() {
  const bool on = lcd::enabled();
  Image image = front_buffer();
  // Only the copy is darkened; the front buffer keeps its pixels, and they show again once the
  // controller is on.
  if (!on) std::fill(image.rgb.begin(), image.rgb.end(), 0);
  return image;
}

void take_front_changes(
    const std::function<void(const std::uint8_t* rgb, int width, int height, Bounds changed)>& use) {
  Service& s = service();
  std::lock_guard<std::mutex> lock(s.front_lock);
  const Bounds changed = s.front_changed;
  s.front_changed = {};
  // The callback runs with the front lock held, so it must not call front_buffer() or lcd_image(),
  // which lock the same mutex. It should copy what it needs, as the pixels may change once the
  // lock is released.
  use(s.front.data(), s.width, s.height, changed);
}

std::uint64_t update_count() { return service().updates.load(std::memory_order_acquire); }

void set_damage_tracking(bool on) {
  Service& s = service();
  std::lock_guard<port::DrawLock> lock(s.lock);
  s.canvas.set_tracking(on);
}

void reset() {
  Service& s = service();
  std::lock_guard<port::DrawLock> lock(s.lock);
  std::lock_guard<std::mutex> front(s.front_lock);
  s.clear_buffers();
  s.updates.store(0, std::memory_order_release);
  s.forget_settings();
}

}  // namespace display
}  // namespace host
