// The graphics service on the host: one display port with a back buffer that the
// application draws into and a front buffer that GMNUpdateDisplayPort publishes. One
// mutex guards the buffers, the settings and the text renderer, since the simulator's
// threads read the front buffer while the application's thread draws.
#include <cstdint>
#include <mutex>

#include "host/font.h"
#include "host/notify.h"
#include "host/port.h"
#include "platform/gmn.h"

namespace host::port {

Service& service() {
  static Service instance;
  return instance;
}

}  // namespace host::port

namespace port = host::port;
using port::Service;
using port::service;

extern "C" {

GMNPort GMNGetDisplayPort(void) { return port::kPortHandle; }

int GMNCreateSettings(int32_t /*flags: none defined*/, GMNSettings* settings) {
  if (!settings) return port::kFailed;
  Service& s = service();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.settings.size() >= port::kMaxSettings) {
    *settings = 0;
    return port::kFailed;
  }
  // Handles are not reused while alive; 0 and negatives are never handed out.
  while (s.settings.count(s.next_settings) != 0 || s.next_settings <= 0) {
    s.next_settings = s.next_settings <= 0 ? 1 : s.next_settings + 1;
  }
  const GMNSettings handle = s.next_settings;
  s.next_settings = handle == INT32_MAX ? 1 : handle + 1;
  s.settings.emplace(handle, port::Settings());
  *settings = handle;
  return 0;
}

int GMNDestroySettings(GMNSettings settings) {
  Service& s = service();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.settings.erase(settings) == 1 ? 0 : port::kFailed;
}

int GMNSetColor(GMNSettings settings, int32_t slot, const GMNColor* color) {
  // Kind 1 (RGB) is the only kind of colour record.
  if (!color || color->kind != 1 || slot <= 0 || slot >= port::kSlots) return port::kFailed;
  Service& s = service();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto found = s.settings.find(settings);
  if (found == s.settings.end()) return port::kFailed;
  found->second.palette[slot] = {true, {color->red, color->green, color->blue}};
  return 0;
}

int GMNGetPortDimensions(GMNPort port, GMNDimensions* dimensions) {
  if (port != port::kPortHandle || !dimensions) return port::kFailed;
  Service& s = service();
  std::lock_guard<std::mutex> lock(s.mutex);
  dimensions->width = s.width;
  dimensions->height = s.height;
  return 0;
}

int GMNSetRectangle(GMNRectangle* rectangle, int32_t x, int32_t y, int32_t width,
                    int32_t height) {
  if (!rectangle) return port::kFailed;
  *rectangle = {x, y, width, height};
  return 0;
}

int GMNDrawRectangle(GMNPort port, GMNSettings settings, int32_t foreground,
                     int32_t background, const GMNRectangle* rectangle) {
  if (port != port::kPortHandle || !rectangle) return port::kFailed;
  Service& s = service();
  std::lock_guard<std::mutex> lock(s.mutex);
  const host::Rgb* fill = s.colour(settings, foreground);
  if (!fill || !s.colour(settings, background)) return port::kFailed;
  s.fill(rectangle->x, rectangle->y, rectangle->width, rectangle->height, *fill);
  return 0;
}

int GMNGetFont(GMNSettings settings, GMNFont* font, int32_t* size) {
  Service& s = service();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto found = s.settings.find(settings);
  if (found == s.settings.end()) return port::kFailed;
  if (font) *font = port::kFontHandle;
  if (size) *size = found->second.size;
  return font && size ? 0 : port::kFailed;
}

int GMNSetFont(GMNSettings settings, GMNFont font, int32_t size) {
  if (font != port::kFontHandle || size <= 0 || size > host::kMaxTextSize) {
    return port::kFailed;
  }
  Service& s = service();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto found = s.settings.find(settings);
  if (found == s.settings.end()) return port::kFailed;
  found->second.size = size;
  return 0;
}

int GMNSetPoint(GMNPoint* point, int32_t x, int32_t y) {
  if (!point) return port::kFailed;
  *point = {x, y};
  return 0;
}

int GMNDrawText(GMNPort port, GMNSettings settings, int32_t foreground, int32_t background,
                const char* text, int32_t length, const GMNPoint* point,
                int32_t /*flags: none defined*/) {
  if (port != port::kPortHandle || !point || length < 0 || (length > 0 && !text)) {
    return port::kFailed;
  }
  Service& s = service();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto found = s.settings.find(settings);
  const host::Rgb* ink = s.colour(settings, foreground);
  const host::Rgb* paper = s.colour(settings, background);
  if (found == s.settings.end() || !ink || !paper) return port::kFailed;
  s.load_default_font_once();
  const int size = found->second.size;
  const std::int64_t top = static_cast<std::int64_t>(point->y) - s.text.ascent(size);
  if (top >= s.height || top + size <= 0) return 0;
  std::int64_t pen = point->x;
  // At most `length` bytes, and none past a NUL.
  for (std::int32_t i = 0; i < length && text[i] != '\0' && pen < s.width; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const int advance = s.text.advance(byte, size);
    if (pen + advance > 0) s.blit(pen, top, s.text.tile(byte, size, *ink, *paper));
    pen += advance;
  }
  return 0;
}

int GMNUpdateDisplayPort(void) {
  Service& s = service();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.publish();
    ++s.updates;
  }
  host::notify_change();
  return 0;
}

}  // extern "C"
