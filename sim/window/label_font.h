// Small labels on the camera's back, drawn with the host's font loader and rasteriser.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/glyphs.h"

namespace host {
class Font;
}

namespace sim {

// A label as 8-bit coverage, one byte a pixel, row by row.
using LabelBitmap = host::LineCoverage;

class LabelFont {
 public:
  LabelFont();
  ~LabelFont();
  LabelFont(const LabelFont&) = delete;
  LabelFont& operator=(const LabelFont&) = delete;

  // Finds and opens the font for `pattern`; false with a one-line reason.
  bool load(const std::string& pattern, std::string* why);
  bool loaded() const { return font_ != nullptr; }
  // `text` in one line of cells `pixel_size` tall, each as wide as its character's advance.
  LabelBitmap render(const std::string& text, int pixel_size);

 private:
  std::unique_ptr<host::Font> font_;
};

}  // namespace sim
