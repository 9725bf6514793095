// Host side of the graphics service: the display port, its back and front buffers and
// the font. Everything here is safe to call from any thread.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "host/image.h"

namespace host::display {

constexpr int kDefaultWidth = 288;
constexpr int kDefaultHeight = 216;

// Size of the display port; takes effect for an application started afterwards.
// Applies at once with both buffers cleared; each side is clamped to 1..4096.
void set_port_size(int width, int height);

// Loads the text font found by fontconfig for `pattern` (default "DejaVu Sans").
// On failure `why` is a one-line message that names the package to install, and the
// font in use stays. Text drawn before any call loads the default once; text drawn with
// no font at all shows its background cells only.
bool load_font(const std::string& pattern, std::string* why);

// What the last GMNUpdateDisplayPort showed.
Image front_buffer();
// What the LCD shows: the front buffer, or dark while the LCD controller is off.
Image lcd_image();
// The front buffer in place, to `use` under its lock, with the part that changed since
// the last call (all of it after a resize or reset). For one reader that keeps a copy.
void take_front_changes(
    const std::function<void(const std::uint8_t* rgb, int width, int height, Bounds changed)>& use);
// Number of GMNUpdateDisplayPort calls since the last reset.
std::uint64_t update_count();

// On (the default): drawing that leaves pixels as they are costs nothing and an update
// copies only the rows changed. Off: every drawing is painted in full, as a reference
// for tests; the pixels shown are the same either way.
void set_damage_tracking(bool on);

// Back to a fresh port (cleared buffers, default palette, no settings, count 0).
// The port size and the font stay as they were set.
void reset();

}  // namespace host::display
