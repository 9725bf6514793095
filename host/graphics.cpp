// The graphics service on the host: one display port with a back buffer that the
// application draws into and a front buffer that GMNUpdateDisplayPort publishes. One
// mutex guards the buffers, the settings and the text renderer, since the simulator's
// threads read the front buffer while the application's thread draws.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "host/devices.h"
#include "host/display.h"
#include "host/font.h"
#include "host/notify.h"
#include "platform/gmn.h"

namespace host {
namespace {

constexpr GMNPort kPortHandle = 1;
constexpr GMNFont kFontHandle = 1;  // the one font there is
constexpr int kSlots = 16;          // palette slots 1..15; 0 is never a colour
constexpr std::size_t kMaxSettings = 16;
constexpr std::int32_t kInitialSize = 24;
constexpr int kMaxPortSide = 4096;
constexpr int kFailed = -1;  // a refused call: bad handle, slot, pointer or value

struct Slot {
  bool installed = false;
  Rgb colour;
};

struct Settings {
  std::array<Slot, kSlots> palette;
  std::int32_t size = kInitialSize;

  Settings() {
    palette[kGMNSlotBlack] = {true, {0, 0, 0}};
    palette[kGMNSlotWhite] = {true, {255, 255, 255}};
  }
};

struct Service {
  std::mutex mutex;
  int width = display::kDefaultWidth;
  int height = display::kDefaultHeight;
  std::vector<std::uint8_t> back;
  std::vector<std::uint8_t> front;
  std::uint64_t updates = 0;
  std::map<GMNSettings, Settings> settings;
  GMNSettings next_settings = 1;
  TextRenderer text;
  bool font_asked = false;  // load_font has run (or the default was tried lazily)
  // Box of the back buffer drawn since the last update (right, bottom exclusive); the
  // rest of the back buffer equals the front. Empty while left >= right.
  std::int64_t dirty_left = 0;
  std::int64_t dirty_top = 0;
  std::int64_t dirty_right = 0;
  std::int64_t dirty_bottom = 0;

  Service() { clear_buffers(); }

  void clear_buffers() {
    const std::size_t bytes = static_cast<std::size_t>(width) * height * 3;
    back.assign(bytes, 0);
    front.assign(bytes, 0);
    dirty_left = dirty_right = 0;
  }

  // Grows the drawn box to take in a clipped, non-empty area.
  void touch(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom) {
    const bool empty = dirty_left >= dirty_right;
    dirty_left = empty ? left : std::min(dirty_left, left);
    dirty_top = empty ? top : std::min(dirty_top, top);
    dirty_right = empty ? right : std::max(dirty_right, right);
    dirty_bottom = empty ? bottom : std::max(dirty_bottom, bottom);
  }

  // Copies the drawn box only, so that a key's redraw does not copy the whole port.
  void publish() {
    if (dirty_left >= dirty_right) return;
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 3;
    if (dirty_left == 0 && dirty_right == width) {
      const std::size_t first = static_cast<std::size_t>(dirty_top) * row_bytes;
      std::memcpy(&front[first], &back[first],
                  static_cast<std::size_t>(dirty_bottom - dirty_top) * row_bytes);
    } else {
      const std::size_t span = static_cast<std::size_t>(dirty_right - dirty_left) * 3;
      for (std::int64_t row = dirty_top; row < dirty_bottom; ++row) {
        const std::size_t at =
            static_cast<std::size_t>(row) * row_bytes + static_cast<std::size_t>(dirty_left) * 3;
        std::memcpy(&front[at], &back[at], span);
      }
    }
    dirty_left = dirty_right = 0;
  }

  // The colour of `slot` in `handle`'s palette, if both are known.
  const Rgb* colour(GMNSettings handle, std::int32_t slot) const {
    auto found = settings.find(handle);
    if (found == settings.end() || slot <= 0 || slot >= kSlots) return nullptr;
    const Slot& entry = found->second.palette[slot];
    return entry.installed ? &entry.colour : nullptr;
  }

  // Fills the part of the rectangle that lies in the port; 64-bit so that no sum wraps.
  void fill(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, Rgb colour) {
    if (w <= 0 || h <= 0) return;
    const std::int64_t left = std::max<std::int64_t>(x, 0);
    const std::int64_t right = std::min<std::int64_t>(x + w, width);
    const std::int64_t top = std::max<std::int64_t>(y, 0);
    const std::int64_t bottom = std::min<std::int64_t>(y + h, height);
    if (left >= right || top >= bottom) return;
    touch(left, top, right, bottom);
    const std::size_t row_bytes = static_cast<std::size_t>(right - left) * 3;
    std::uint8_t* first = &back[(static_cast<std::size_t>(top) * width + left) * 3];
    for (std::size_t i = 0; i < row_bytes; i += 3) {
      first[i] = colour.red;
      first[i + 1] = colour.green;
      first[i + 2] = colour.blue;
    }
    for (std::int64_t row = top + 1; row < bottom; ++row) {
      std::memcpy(&back[(static_cast<std::size_t>(row) * width + left) * 3], first, row_bytes);
    }
  }

  // Copies the part of `tile`, placed with its top left at (x, y), that lies in the port.
  void blit(std::int64_t x, std::int64_t y, const Tile& tile) {
    const std::int64_t left = std::max<std::int64_t>(x, 0);
    const std::int64_t right = std::min<std::int64_t>(x + tile.width, width);
    const std::int64_t top = std::max<std::int64_t>(y, 0);
    const std::int64_t bottom = std::min<std::int64_t>(y + tile.height, height);
    if (left >= right || top >= bottom) return;
    touch(left, top, right, bottom);
    const std::size_t row_bytes = static_cast<std::size_t>(right - left) * 3;
    for (std::int64_t row = top; row < bottom; ++row) {
      const std::uint8_t* source =
          &tile.rgb[(static_cast<std::size_t>(row - y) * tile.width + (left - x)) * 3];
      std::memcpy(&back[(static_cast<std::size_t>(row) * width + left) * 3], source, row_bytes);
    }
  }

  void load_default_font_once() {
    if (font_asked) return;
    font_asked = true;
    std::string why;
    text.set_font(Font::open(kDefaultFontPattern, &why));
  }
};

Service& service() {
  static Service instance;
  return instance;
}

}  // namespace

namespace display {

void set_port_size(int width, int height) {
  Service& s = service();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.width = std::clamp(width, 1, kMaxPortSide);
  s.height = std::clamp(height, 1, kMaxPortSide);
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

using host::Service;
using host::service;

extern "C" {

GMNPort GMNGetDisplayPort(void) { return host::kPortHandle; }

int GMNCreateSettings(int32_t /*flags: none defined*/, GMNSettings* settings) {
  if (!settings) return host::kFailed;
  Service& s = service();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.settings.size() >= host::kMaxSettings) {
    *settings = 0;
    return host::kFailed;
  }
  // Handles are not reused while alive; 0 and negatives are never handed out.
  while (s.settings.count(s.next_settings) != 0 || s.next_settings <= 0) {
    s.next_settings = s.next_settings <= 0 ? 1 : s.next_settings + 1;
  }
  const GMNSettings handle = s.next_settings;
  s.next_settings = handle == INT32_MAX ? 1 : handle + 1;
  s.settings.emplace(handle, host::Settings());
  *settings = handle;
  return 0;
}

int GMNDestroySettings(GMNSettings settings) {
  Service& s = service();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.settings.erase(settings) == 1 ? 0 : host::kFailed;
}

int GMNSetColor(GMNSettings settings, int32_t slot, const GMNColor* color) {
  // Kind 1 (RGB) is the only kind of colour record.
  if (!color || color->kind != 1 || slot <= 0 || slot >= host::kSlots) return host::kFailed;
  Service& s = service();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto found = s.settings.find(settings);
  if (found == s.settings.end()) return host::kFailed;
  found->second.palette[slot] = {true, {color->red, color->green, color->blue}};
  return 0;
}

int GMNGetPortDimensions(GMNPort port, GMNDimensions* dimensions) {
  if (port != host::kPortHandle || !dimensions) return host::kFailed;
  Service& s = service();
  std::lock_guard<std::mutex> lock(s.mutex);
  dimensions->width = s.width;
  dimensions->height = s.height;
  return 0;
}

int GMNSetRectangle(GMNRectangle* rectangle, int32_t x, int32_t y, int32_t width,
                    int32_t height) {
  if (!rectangle) return host::kFailed;
  *rectangle = {x, y, width, height};
  return 0;
}

int GMNDrawRectangle(GMNPort port, GMNSettings settings, int32_t foreground,
                     int32_t background, const GMNRectangle* rectangle) {
  if (port != host::kPortHandle || !rectangle) return host::kFailed;
  Service& s = service();
  std::lock_guard<std::mutex> lock(s.mutex);
  const host::Rgb* fill = s.colour(settings, foreground);
  if (!fill || !s.colour(settings, background)) return host::kFailed;
  s.fill(rectangle->x, rectangle->y, rectangle->width, rectangle->height, *fill);
  return 0;
}

int GMNGetFont(GMNSettings settings, GMNFont* font, int32_t* size) {
  Service& s = service();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto found = s.settings.find(settings);
  if (found == s.settings.end()) return host::kFailed;
  if (font) *font = host::kFontHandle;
  if (size) *size = found->second.size;
  return font && size ? 0 : host::kFailed;
}

int GMNSetFont(GMNSettings settings, GMNFont font, int32_t size) {
  if (font != host::kFontHandle || size <= 0 || size > host::kMaxTextSize) {
    return host::kFailed;
  }
  Service& s = service();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto found = s.settings.find(settings);
  if (found == s.settings.end()) return host::kFailed;
  found->second.size = size;
  return 0;
}

int GMNSetPoint(GMNPoint* point, int32_t x, int32_t y) {
  if (!point) return host::kFailed;
  *point = {x, y};
  return 0;
}

int GMNDrawText(GMNPort port, GMNSettings settings, int32_t foreground, int32_t background,
                const char* text, int32_t length, const GMNPoint* point,
                int32_t /*flags: none defined*/) {
  if (port != host::kPortHandle || !point || length < 0 || (length > 0 && !text)) {
    return host::kFailed;
  }
  Service& s = service();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto found = s.settings.find(settings);
  const host::Rgb* ink = s.colour(settings, foreground);
  const host::Rgb* paper = s.colour(settings, background);
  if (found == s.settings.end() || !ink || !paper) return host::kFailed;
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
