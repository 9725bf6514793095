// The display port's state, shared by the graphics service (host/graphics.cpp) and the
// host's view of the port (host/display.cpp); nothing outside host/ includes this.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "host/display.h"
#include "host/font.h"
#include "platform/gmn.h"

namespace host::port {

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

// The one port, created on first use.
Service& service();

}  // namespace host::port
