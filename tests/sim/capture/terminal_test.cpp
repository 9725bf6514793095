// The LCD in the terminal: the colours read back from the escape codes are the pixels
// (or the averages of the pixels) each half block stands for.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/display.h"
#include "sim/run/session.h"
#include "sim/run/trace.h"
#include "sim/capture/terminal.h"

namespace {

using sim::terminal::Picture;

struct Rgb {
  int r = -1, g = -1, b = -1;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << "(" << c.r << "," << c.g << "," << c.b << ")";
}

struct Cell {
  Rgb ink, paper;
  std::string glyph;
};

// A terminal that knows only what the drawing uses: 24-bit SGR colours and resets.
// Returns the cells line by line; fails the test on anything else.
std::vector<std::vector<Cell>> read_back(const std::string& text) {
  std::vector<std::vector<Cell>> lines(1);
  Rgb ink, paper;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '\x1b') {
      const std::size_t end = text.find('m', i);
      EXPECT_EQ(text.compare(i, 2, "\x1b["), 0);
      EXPECT_NE(end, std::string::npos);
      const std::string body = text.substr(i + 2, end - i - 2);
      if (body == "0") {
        ink = paper = Rgb{};
      } else {
        int kind = 0, r = 0, g = 0, b = 0;
        EXPECT_EQ(std::sscanf(body.c_str(), "%d;2;%d;%d;%d", &kind, &r, &g, &b), 4) << body;
        EXPECT_TRUE(kind == 38 || kind == 48) << body;
        (kind == 38 ? ink : paper) = Rgb{r, g, b};
      }
      i = end + 1;
    } else if (text[i] == '\n') {
      EXPECT_TRUE(ink == Rgb{} && paper == Rgb{}) << "a line ends with its colours reset";
      lines.emplace_back();
      ++i;
    } else {
      const unsigned char lead = static_cast<unsigned char>(text[i]);
      const std::size_t length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
      lines.back().push_back(Cell{ink, paper, text.substr(i, length)});
      i += length;
    }
  }
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

host::Image noise(int width, int height) {
  host::Image image;
  image.width = width;
  image.height = height;
  image.rgb.resize(static_cast<std::size_t>(width) * height * 3);
  std::uint32_t seed = 7;
  for (auto& byte : image.rgb) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<std::uint8_t>(seed >> 23);
  }
  return image;
}

// The rounded average of a box of pixels, worked out here independently of the drawing.
Rgb box(const host::Image& image, int x, int y, int side) {
  int sum[3] = {0, 0, 0};
  for (int dy = 0; dy < side; ++dy) {
    for (int dx = 0; dx < side; ++dx) {
      for (int k = 0; k < 3; ++k) {
        sum[k] += image.rgb[((static_cast<std::size_t>(y + dy) * image.width) + x + dx) * 3 + k];
      }
    }
  }
  const int n = side * side;
  return {(sum[0] + n / 2) / n, (sum[1] + n / 2) / n, (sum[2] + n / 2) / n};
}

void expect_blocks_match(const host::Image& lcd, int columns, int side) {
  Picture picture;
  picture.lcd = lcd;
  const auto lines = read_back(sim::terminal::draw_color(picture, columns));
  const int rows = lcd.height / side / 2;
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(rows + 1)) << "the LCD, then the LEDs";
  int mismatches = 0;
  for (int row = 0; row < rows; ++row) {
    ASSERT_EQ(lines[row].size(), static_cast<std::size_t>(lcd.width / side)) << "line " << row;
    for (int column = 0; column < lcd.width / side; ++column) {
      const Cell& cell = lines[row][column];
      EXPECT_EQ(cell.glyph, "\xe2\x96\x80");
      const Rgb top = box(lcd, column * side, row * 2 * side, side);
      const Rgb bottom = box(lcd, column * side, (row * 2 + 1) * side, side);
      if (!(cell.ink == top) || !(cell.paper == bottom)) {
        if (++mismatches <= 5) {
          ADD_FAILURE() << "cell " << column << "," << row << ": " << cell.ink << "/" << cell.paper
                        << " for " << top << "/" << bottom;
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(Terminal, AtTheLcdsWidthEachHalfBlockIsOnePixel) {
  expect_blocks_match(noise(288, 216), 288, 1);
  expect_blocks_match(noise(288, 216), 1000, 1);  // never wider than the LCD
}

TEST(Terminal, NarrowerEachHalfBlockIsTheAverageOfItsPixels) {
  expect_blocks_match(noise(288, 216), 96, 3);
  expect_blocks_match(noise(288, 216), 144, 2);
}

TEST(Terminal, TheCalculatorsScreenReadsBackAtAKnownScale) {
  std::string why;
  ASSERT_TRUE(sim::ensure_font("DejaVu Sans", &why)) << why;
  sim::Session session;
  ASSERT_TRUE(session.start(&why)) << why;
  session.settle();
  const Picture picture = sim::terminal::picture_now();
  ASSERT_TRUE(session.stop(&why)) << why;
  EXPECT_TRUE(picture.lcd_on);
  EXPECT_EQ(picture.highlighted, '5');
  expect_blocks_match(picture.lcd, 72, 4);
}

TEST(Terminal, TheLedsLineShowsEachLedsColorAndPattern) {
  Picture picture;
  picture.lcd = noise(8, 4);
  host::leds::Led green, amber;
  green.set = amber.set = true;
  green.mode = amber.mode = 1;
  green.mid_code = 1;
  amber.mid_code = 2;
  amber.low_code = 1;
  picture.leds = {host::leds::Led{}, green, amber, host::leds::Led{}};
  const auto lines = read_back(sim::terminal::draw_color(picture, 80));
  ASSERT_EQ(lines.size(), 3u);
  std::vector<Rgb> dots;
  std::string words;
  for (const Cell& cell : lines[2]) {
    if (cell.glyph == "\xe2\x97\x8f") dots.push_back(cell.ink);
    else words += cell.glyph;
  }
  const std::vector<Rgb> expected = {{70, 70, 70}, {60, 235, 95}, {255, 172, 28}, {70, 70, 70}};
  EXPECT_EQ(dots, expected);
  EXPECT_EQ(words, "LEDs   off   green   amber, slow blink   off");
  EXPECT_EQ(sim::terminal::draw_plain(picture),
            "LCD: off\nexpression: \"\"\nhighlighted: 5\nLEDs: off, green, amber, slow blink, off\n\n");
}

// A narrow terminal gets the LEDs on several lines, each within its columns, none split.
TEST(Terminal, TheLedsLineWrapsBetweenLedsToFitTheColumns) {
  Picture picture;
  picture.lcd = noise(8, 4);
  host::leds::Led amber;
  amber.set = true;
  amber.mode = 1;
  amber.mid_code = 2;
  amber.low_code = 2;
  picture.leds = {host::leds::Led{}, amber, host::leds::Led{}, host::leds::Led{}};
  struct Case {
    int columns;
    std::vector<std::string> leds;  // the lines after the LCD's, without the dots
  };
  const Case cases[] = {
      {80, {"LEDs   off   amber, fast blink   off   off"}},
      {32, {"LEDs   off   amber, fast blink", "       off   off"}},
      {20, {"LEDs   off", "       amber, fast blink", "       off   off"}},
  };
  for (const Case& c : cases) {
    const auto lines = read_back(sim::terminal::draw_color(picture, c.columns));
    ASSERT_EQ(lines.size(), 2 + c.leds.size()) << c.columns;
    for (std::size_t i = 0; i < c.leds.size(); ++i) {
      std::string words;
      for (const Cell& cell : lines[2 + i]) {
        if (cell.glyph != "\xe2\x97\x8f") words += cell.glyph;
      }
      EXPECT_EQ(words, c.leds[i]) << c.columns;
      // The one LED wider than the columns stands alone on its line.
      if (c.leds[i].find("amber") == std::string::npos || c.columns >= 32) {
        EXPECT_LE(static_cast<int>(lines[2 + i].size()), c.columns) << c.leds[i];
      }
    }
  }
}

TEST(Terminal, PlainTextSaysTheExpressionTheKeyAndTheLeds) {
  Picture picture;
  picture.lcd_on = true;
  picture.text = "-13";
  picture.highlighted = '-';
  EXPECT_EQ(sim::terminal::draw_plain(picture),
            "expression: \"-13\"\nhighlighted: -\nLEDs: off, off, off, off\n\n");
}

TEST(Terminal, ColorOnlyWhereWantedAndAskedFor) {
  using sim::terminal::ColorMode;
  struct Case {
    ColorMode mode;
    bool terminal;
    const char* no_color;
    const char* term;
    bool color;
  };
  const Case cases[] = {
      {ColorMode::Auto, true, nullptr, "xterm-256color", true},
      {ColorMode::Auto, false, nullptr, "xterm-256color", false},
      {ColorMode::Auto, true, "1", "xterm", false},
      {ColorMode::Auto, true, "", "xterm", true},  // NO_COLOR set but empty counts as unset
      {ColorMode::Auto, true, nullptr, "dumb", false},
      {ColorMode::Always, false, "1", "dumb", true},
      {ColorMode::Never, true, nullptr, "xterm", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sim::terminal::color_wanted(c.mode, c.terminal, c.no_color, c.term), c.color)
        << static_cast<int>(c.mode) << " " << c.terminal << " "
        << (c.no_color ? c.no_color : "unset") << " " << (c.term ? c.term : "unset");
  }
  ColorMode mode;
  EXPECT_TRUE(sim::terminal::parse_color_mode("never", &mode));
  EXPECT_EQ(mode, ColorMode::Never);
  EXPECT_FALSE(sim::terminal::parse_color_mode("yes", &mode));
}

}  // namespace
