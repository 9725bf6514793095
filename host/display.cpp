// The host's view of the display port: its size, font, buffers and update count.
#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "host/devices.h"
#include "host/display.h"
#include "host/font.h"
#include "host/port.h"

namespace host {

using port::Service;
using port::service;

namespace display {

void set_port_size(int width, int height) {
  Service& s = service();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.width = std::clamp(width, 1, port::kMaxPortSide);
  s.height = std::clamp(height, 1, port::kMaxPortSide);
  s.clear_buffers();
}

bool load_font(const std::string& pattern, std::string* why) {
  std::string ignored;
  if (!why) why = &ignored;
  // The look-up and the opening of the face run outside the lock.
  std::unique_ptr<Font> font = Font::open(pattern, why);
  Service& s = service();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.font_asked = true;
  if (!font) return false;  // the font in use, if any, stays
  s.text.set_font(std::move(font));
  return true;
}

Image front_buffer() {
  Service& s = service();
  std::lock_guard<std::mutex> lock(s.mutex);
  Image image;
  image.width = s.width;
  image.height = s.height;
  image.rgb = s.front;
  return image;
}

Image lcd_image() {
  const bool on = lcd::enabled();
  Image image = front_buffer();
  if (!on) std::fill(image.rgb.begin(), image.rgb.end(), 0);
  return image;
}

std::uint64_t update_count() {
  Service& s = service();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.updates;
}

void reset() {
  Service& s = service();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.clear_buffers();
  s.updates = 0;
  s.settings.clear();
  s.next_settings = 1;
}

}  // namespace display
}  // namespace host
