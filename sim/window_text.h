// Small labels on the camera's back, rendered with FreeType from a font fontconfig finds.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sim {

// A label as 8-bit coverage, one byte a pixel, row by row.
struct LabelBitmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> coverage;
};

class LabelFont {
 public:
  LabelFont();
  ~LabelFont();
  LabelFont(const LabelFont&) = delete;
  LabelFont& operator=(const LabelFont&) = delete;

  // Finds and opens the font for `pattern`; false with a one-line reason.
  bool load(const std::string& pattern, std::string* why);
  bool loaded() const;
  // `text` in one line at `pixel_size`, as tall as the font's ascent plus descent.
  LabelBitmap render(const std::string& text, int pixel_size);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sim
