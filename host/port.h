// The display port's state, shared by the graphics service (host/graphics.cpp) and the
// host's view of the port (host/display.cpp); nothing outside host/ includes this.
//
// Two locks: `lock` guards everything the application's drawing touches (the back
// buffer, the settings, the text cells), and is held for one call at a time; `front_lock`
// guards the front buffer, which the simulator's threads copy while the application
// draws. Whoever takes both takes `lock` first.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "host/canvas.h"
#include "host/cells.h"
#include "host/display.h"
#include "host/spin_lock.h"
#include "platform/gmn.h"

namespace host::port {

constexpr GMNPort kPortHandle = 1;
constexpr GMNFont kFontHandle = 1;  // the one font there is
constexpr int kSlots = 16;          // palette slots 1..15; 0 is never a colour
constexpr std::size_t kMaxSettings = 16;
constexpr std::int32_t kInitialSize = 24;
constexpr int kMaxPortSide = 4096;
constexpr int kFailed = -1;  // a refused call: bad handle, slot, pointer or value

// The drawing lock: taken once per call on the application's thread.
using DrawLock = SpinLock;

struct Slot {
  bool installed = false;
  Rgb color;
};

struct Settings {
  GMNSettings handle = 0;  // 0: this entry is free
  std::array<Slot, kSlots> palette;
  std::int32_t size = kInitialSize;

  void open(GMNSettings new_handle) {
    handle = new_handle;
    palette = {};
    palette[kGMNSlotBlack] = {true, {0, 0, 0}};
    palette[kGMNSlotWhite] = {true, {255, 255, 255}};
    size = kInitialSize;
  }
  // The colour of `slot`, if it is installed.
  const Rgb* color(std::int32_t slot) const {
    if (slot <= 0 || slot >= kSlots || !palette[slot].installed) return nullptr;
    return &palette[slot].color;
  }
};

struct Service {
  DrawLock lock;
  int width = display::kDefaultWidth;
  int height = display::kDefaultHeight;
  Canvas canvas;
  std::array<Settings, kMaxSettings> settings;
  Settings* last_settings = nullptr;  // the entry found last, found again at once
  GMNSettings next_settings = 1;
  TextCells text;
  bool font_asked = false;  // load_font has run (or the default was tried lazily)

  std::mutex front_lock;
  std::vector<std::uint8_t> front;
  Bounds front_changed;  // since display::take_front_changes last looked
  std::atomic<std::uint64_t> updates{0};

  Service() { clear_buffers(); }

  // Under both locks.
  void clear_buffers() {
    canvas.resize(width, height);
    front.assign(static_cast<std::size_t>(width) * height * 3, 0);
    front_changed = {0, 0, width, height};
  }

  Settings* find_settings(GMNSettings handle) {
    if (handle == 0) return nullptr;
    if (last_settings && last_settings->handle == handle) return last_settings;
    for (Settings& entry : settings) {
      if (entry.handle == handle) return last_settings = &entry;
    }
    return nullptr;
  }

  void forget_settings() {
    for (Settings& entry : settings) entry.handle = 0;
    last_settings = nullptr;
    next_settings = 1;
  }

  void set_glyphs(std::unique_ptr<GlyphSource> source) {
    text.set_source(std::move(source));
    canvas.forget();  // the same cell keys now stand for other pixels
  }

  void load_default_font_once() {
    if (font_asked) return;
    font_asked = true;
    std::string why;
    set_glyphs(open_glyph_source(kDefaultFontPattern, &why));
  }
};

// The one port.
extern Service the_service;
inline Service& service() { return the_service; }

}  // namespace host::port
