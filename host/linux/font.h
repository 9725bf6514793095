// A scalable font found by fontconfig and rasterised by FreeType: the host's glyph
// source, and the simulator's labels.
//
// The cell of a character at size s is s rows tall: ascent(s) rows above the baseline
// and s - ascent(s) from the baseline down, where ascent(s) is s scaled by the font's
// ascender / (ascender - descender). Ink outside the cell is clipped.
//
// Nothing here is thread-safe.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/glyphs.h"

namespace host {

// The Debian package that provides the font family of `pattern` (the part before any
// ':'), for the families this project knows; empty for a file path or another family.
std::string font_package(const std::string& pattern);

// An open scalable font face.
class Font : public GlyphSource {
 public:
  // `pattern` is a fontconfig pattern ("DejaVu Sans", "DejaVu Sans:bold") or the path of
  // a font file (beginning with '/'). The default pattern opens its known file without
  // asking fontconfig when that file is there. On failure returns null and says why.
  static std::unique_ptr<Font> open(const std::string& pattern, std::string* why);
  ~Font() override;
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  const std::string& file() const { return file_; }
  int ascent(int size) const override;
  int advance(unsigned char byte, int size) override;
  void render(unsigned char byte, int size, int width, bool centre,
              std::vector<std::uint8_t>* coverage) override;

  struct Impl;

 private:
  explicit Font(std::unique_ptr<Impl> impl, std::string file);
  // Opens face `index` of `file`; with `family`, only when the face is that family's
  // regular style.
  static std::unique_ptr<Font> open_file(const std::string& file, int index,
                                         const char* family, std::string* why);
  bool select_size(int size);

  std::unique_ptr<Impl> impl_;
  std::string file_;
  int selected_size_ = 0;
};

}  // namespace host
