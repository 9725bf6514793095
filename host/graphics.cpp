// The graphics service on the host: one display port with a back buffer that the
// application draws into and a front buffer that GMNUpdateDisplayPort publishes. Each
// call takes the drawing lock once; the update also takes the front buffer's lock, since
// the simulator's threads read the front buffer while the application's thread draws.
#include <cstdint>
#include <mutex>

#include "host/notify.h"
#include "host/port.h"
#include "platform/gmn.h"

namespace host::port {

Service the_service;

}  // namespace host::port

namespace port = host::port;
using port::Service;
using port::service;
using Guard = std::lock_guard<port::DrawLock>;

extern "C" {

GMNPort GMNGetDisplayPort(void) { return port::kPortHandle; }

int GMNCreateSettings(int32_t /*flags: none defined*/, GMNSettings* settings) {
  if (!settings) return port::kFailed;
  Service& s = service();
  Guard lock(s.lock);
  port::Settings* entry = nullptr;
  for (port::Settings& candidate : s.settings) {
    if (candidate.handle == 0) {
      entry = &candidate;
      break;
    }
  }
  if (!entry) {
    *settings = 0;
    return port::kFailed;
  }
  // Handles are not reused while alive; 0 and negatives are never handed out.
  while (s.next_settings <= 0 || s.find_settings(s.next_settings)) {
    s.next_settings = s.next_settings <= 0 ? 1 : s.next_settings + 1;
  }
  const GMNSettings handle = s.next_settings;
  s.next_settings = handle == INT32_MAX ? 1 : handle + 1;
  entry->open(handle);
  *settings = handle;
  return 0;
}

int GMNDestroySettings(GMNSettings settings) {
  Service& s = service();
  Guard lock(s.lock);
  port::Settings* entry = s.find_settings(settings);
  if (!entry) return port::kFailed;
  entry->handle = 0;
  return 0;
}

int GMNSetColor(GMNSettings settings, int32_t slot, const GMNColor* color) {
  // Kind 1 (RGB) is the only kind of colour record.
  if (!color || color->kind != 1 || slot <= 0 || slot >= port::kSlots) return port::kFailed;
  Service& s = service();
  Guard lock(s.lock);
  port::Settings* entry = s.find_settings(settings);
  if (!entry) return port::kFailed;
  entry->palette[slot] = {true, {color->red, color->green, color->blue}};
  return 0;
}

int GMNGetPortDimensions(GMNPort port, GMNDimensions* dimensions) {
  if (port != port::kPortHandle || !dimensions) return port::kFailed;
  Service& s = service();
  Guard lock(s.lock);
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
  Guard lock(s.lock);
  const port::Settings* entry = s.find_settings(settings);
  if (!entry) return port::kFailed;
  const host::Rgb* fill = entry->color(foreground);
  if (!fill || !entry->color(background)) return port::kFailed;
  s.canvas.fill(rectangle->x, rectangle->y, rectangle->width, rectangle->height, *fill);
  return 0;
}

int GMNGetFont(GMNSettings settings, GMNFont* font, int32_t* size) {
  Service& s = service();
  Guard lock(s.lock);
  const port::Settings* entry = s.find_settings(settings);
  if (!entry) return port::kFailed;
  if (font) *font = port::kFontHandle;
  if (size) *size = entry->size;
  return font && size ? 0 : port::kFailed;
}

int GMNSetFont(GMNSettings settings, GMNFont font, int32_t size) {
  if (font != port::kFontHandle || size <= 0 || size > host::kMaxTextSize) {
    return port::kFailed;
  }
  Service& s = service();
  Guard lock(s.lock);
  port::Settings* entry = s.find_settings(settings);
  if (!entry) return port::kFailed;
  entry->size = size;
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
  Guard lock(s.lock);
  const port::Settings* entry = s.find_settings(settings);
  if (!entry) return port::kFailed;
  const host::Rgb* ink = entry->color(foreground);
  const host::Rgb* paper = entry->color(background);
  if (!ink || !paper) return port::kFailed;
  s.load_default_font_once();
  const int size = entry->size;
  host::TextCells::SizeInfo& info = s.text.size_info(size);
  const std::int64_t top = static_cast<std::int64_t>(point->y) - info.ascent;
  if (top >= s.height || top + size <= 0) return 0;
  const host::CellKey colors = host::cell_key(0, size, *ink, *paper);
  host::Canvas& canvas = s.canvas;
  std::int64_t pen = point->x;
  // A longer text is a line, whose cells are checked against the line's old cells only.
  constexpr std::int32_t kLine = 4;
  if (length > kLine) canvas.begin_line(pen, top, size);
  // At most `length` bytes, and none past a NUL.
  for (std::int32_t i = 0; i < length && text[i] != '\0' && pen < s.width; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const int advance = s.text.advance(info, byte, size);
    const host::CellKey key = colors | byte;
    if (pen + advance > 0 && !canvas.shows(pen, top, advance, size, key)) {
      canvas.draw(pen, top, s.text.tile(key), key);
    }
    pen += advance;
  }
  canvas.end_line();
  return 0;
}

int GMNUpdateDisplayPort(void) {
  Service& s = service();
  {
    Guard lock(s.lock);
    std::lock_guard<std::mutex> front(s.front_lock);
    s.canvas.publish(s.front.data(), &s.front_changed);
    s.updates.fetch_add(1, std::memory_order_release);
  }
  host::notify_change();
  return 0;
}

}  // extern "C"
