/*
 * Opens a font through the host and draws single lines of text with it; until load() succeeds,
 * render() gives an empty bitmap.
 */
#include "sim/window/label_font.h"

#include "host/linux/font.h"

namespace sim {

// Defined here because deleting font_ needs the complete host::Font, which the header only
// declares.
LabelFont::LabelFont() = default;
LabelFont::~LabelFont() = default;

bool LabelFont::load(const std::string& pattern, std::string* why) {
  font_ = host::Font::open(pattern, why);
  return font_ != nullptr;
}

LabelBitmap LabelFont::render(const std::string& text, int pixel_size) {
  if (!font_) return LabelBitmap{};
  return host::line_coverage(*font_, text, pixel_size);
}

}  // namespace sim
