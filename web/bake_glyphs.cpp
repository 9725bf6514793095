// Writes the C++ source of host/web/baked_glyphs.h's tables: for every size the
// application draws at and every printable byte, what the host's FreeType font answers
// to the graphics service's TextCells (ascent, advance, and the coverage of each cell it
// can ask for).
//   plenvik_bake_glyphs OUT.cpp [FONT]
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "host/cells.h"
#include "host/linux/font.h"
#include "host/web/baked_glyphs.h"

namespace {

struct Baked {
  host::baked::Cell cell;
  std::vector<std::uint8_t> rows;
};

Baked bake(host::Font& font, int byte, int size, int width, bool centred) {
  std::vector<std::uint8_t> coverage;
  font.render(static_cast<unsigned char>(byte), size, width, centred, &coverage);
  int top = size;
  int bottom = 0;
  for (int row = 0; row < size; ++row) {
    for (int column = 0; column < width; ++column) {
      if (coverage[static_cast<std::size_t>(row) * width + column] != 0) {
        top = std::min(top, row);
        bottom = std::max(bottom, row + 1);
      }
    }
  }
  if (top >= bottom) top = bottom = 0;
  Baked baked{};
  baked.cell = {static_cast<std::uint8_t>(byte), static_cast<std::uint8_t>(size),
                static_cast<std::uint8_t>(centred), static_cast<std::uint8_t>(width),
                static_cast<std::uint8_t>(top), static_cast<std::uint8_t>(bottom - top), 0};
  baked.rows.assign(coverage.begin() + static_cast<std::ptrdiff_t>(top) * width,
                    coverage.begin() + static_cast<std::ptrdiff_t>(bottom) * width);
  return baked;
}

// The tables as C++ source: one Size a size, then the cells with their offsets into one
// coverage array (set here, as the rows are laid end to end).
void write_source(std::ostream& out, const std::string& font_file,
                  const std::vector<host::baked::Size>& sizes, std::vector<Baked>& cells) {
  out << "// Written by plenvik_bake_glyphs from " << font_file << "; do not edit.\n"
      << "#include \"host/web/baked_glyphs.h\"\n\nnamespace host::baked {\n\n"
      << "const char kFontFile[] = \"" << font_file << "\";\n\n"
      << "const Size kSizeTable[] = {\n";
  for (const auto& entry : sizes) {
    out << "  {" << int(entry.size) << ", " << int(entry.ascent) << ", {";
    for (int i = 0; i <= host::baked::kLastByte - host::baked::kFirstByte; ++i) {
      out << (i ? "," : "") << entry.advance[i];
    }
    out << "}},\n";
  }
  out << "};\nconst int kSizeCount = " << sizes.size() << ";\n\nconst Cell kCells[] = {\n";
  std::uint32_t offset = 0;
  for (auto& baked : cells) {
    baked.cell.offset = offset;
    offset += static_cast<std::uint32_t>(baked.rows.size());
    const auto& c = baked.cell;
    out << "  {" << int(c.byte) << "," << int(c.size) << "," << int(c.centred) << ","
        << int(c.width) << "," << int(c.top) << "," << int(c.rows) << "," << c.offset << "},\n";
  }
  out << "};\nconst int kCellCount = " << cells.size() << ";\n\nconst std::uint8_t kCoverage[] = {";
  std::size_t written = 0;
  for (const auto& baked : cells) {
    for (std::uint8_t value : baked.rows) {
      out << (written % 32 == 0 ? "\n  " : "") << int(value) << ",";
      ++written;
    }
  }
  out << (written == 0 ? "0" : "") << "\n};\n\n}  // namespace host::baked\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: plenvik_bake_glyphs OUT.cpp [FONT]\n";
    return 2;
  }
  std::string why;
  const std::string pattern = argc == 3 ? argv[2] : host::kDefaultFontPattern;
  std::unique_ptr<host::Font> font = host::Font::open(pattern, &why);
  if (!font) {
    std::cerr << "plenvik_bake_glyphs: " << why << '\n';
    return 3;
  }
  // TextCells decides each cell's width and whether its ink is centred; asking it with a
  // second face of the same font gives the widths it will ask the baked glyphs for.
  host::TextCells renderer;
  renderer.set_source(host::Font::open(pattern, &why));

  std::vector<host::baked::Size> sizes;
  std::vector<Baked> cells;
  for (int size : host::baked::kSizes) {
    host::baked::Size entry{};
    entry.size = static_cast<std::uint8_t>(size);
    entry.ascent = static_cast<std::uint8_t>(font->ascent(size));
    for (int byte = host::baked::kFirstByte; byte <= host::baked::kLastByte; ++byte) {
      entry.advance[byte - host::baked::kFirstByte] =
          static_cast<std::int16_t>(font->advance(static_cast<unsigned char>(byte), size));
      const int width = renderer.advance(static_cast<unsigned char>(byte), size);
      // Either placement may be asked for; both are cheap to keep.
      cells.push_back(bake(*font, byte, size, width, false));
      cells.push_back(bake(*font, byte, size, width, true));
    }
    sizes.push_back(entry);
  }

  std::ofstream out(argv[1], std::ios::binary);
  write_source(out, font->file(), sizes, cells);
  out.close();
  if (!out) {
    std::cerr << "plenvik_bake_glyphs: cannot write " << argv[1] << '\n';
    return 3;
  }
  return 0;
}
