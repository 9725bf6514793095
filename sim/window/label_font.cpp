#include "sim/window/label_font.h"

#include <algorithm>

#include "host/font.h"

namespace sim {

LabelFont::LabelFont() = default;
LabelFont::~LabelFont() = default;

bool LabelFont::load(const std::string& pattern, std::string* why) {
  font_ = host::Font::open(pattern, why);
  return font_ != nullptr;
}

LabelBitmap LabelFont::render(const std::string& text, int pixel_size) {
  LabelBitmap bitmap;
  if (!font_ || pixel_size <= 0) return bitmap;
  std::vector<int> advances;
  int width = 0;
  for (unsigned char c : text) {
    advances.push_back(font_->advance(c, pixel_size));
    width += advances.back();
  }
  bitmap.width = std::max(width, 1);
  bitmap.height = pixel_size;
  bitmap.coverage.assign(static_cast<std::size_t>(bitmap.width) * bitmap.height, 0);
  std::vector<std::uint8_t> cell;
  int pen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int advance = advances[i];
    if (advance <= 0) continue;
    font_->render(static_cast<unsigned char>(text[i]), pixel_size, advance, false, &cell);
    for (int row = 0; row < pixel_size; ++row) {
      std::copy_n(&cell[static_cast<std::size_t>(row) * advance], advance,
                  &bitmap.coverage[static_cast<std::size_t>(row) * bitmap.width + pen]);
    }
    pen += advance;
  }
  return bitmap;
}

}  // namespace sim
