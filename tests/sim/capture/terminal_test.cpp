// The LCD in the terminal: the colours read back from the escape codes are the pixels
// (or the averages of the pixels) each half block stands for.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/calc.h"
#include "host/display.h"
#include "sim/run/session.h"
#include "sim/run/trace.h"
#include "sim/capture/terminal.h"
#include "tests/common/noise_image.h"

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

host::Image noise(int width, int height) { return test::noise_image(width, height, 7); }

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

// The pixels [from, to) that part `i` of `parts` stands for along a side of `size`: the
// side cut evenly, rounding down, each part at least one pixel within the side.
std::pair<int, int> part(int i, int parts, int size) {
  const int from = std::min(size - 1, i * size / parts);
  return {from, std::max(from + 1, std::min(size, (i + 1) * size / parts))};
}

Rgb average_of(const host::Image& image, std::pair<int, int> across, std::pair<int, int> down) {
  long sum[3] = {0, 0, 0};
  for (int y = down.first; y < down.second; ++y) {
    for (int x = across.first; x < across.second; ++x) {
      for (int k = 0; k < 3; ++k) sum[k] += image.rgb[(static_cast<std::size_t>(y) * image.width + x) * 3 + k];
    }
  }
  const long n = static_cast<long>(across.second - across.first) * (down.second - down.first);
  return {static_cast<int>((sum[0] + n / 2) / n), static_cast<int>((sum[1] + n / 2) / n),
          static_cast<int>((sum[2] + n / 2) / n)};
}

// Widths that do not divide the LCD's: as many half-block rows as keep the scale (rounded
// to nearest, one at least), each cell the average of the pixels it stands for.
TEST(Terminal, AtAnyWidthEachHalfBlockIsTheAverageOfThePixelsItStandsFor) {
  struct Case {
    int width, height, columns;
    int rows;  // of half blocks
  };
  const Case cases[] = {
      {288, 216, 100, 38},  // 75 pixel rows at that scale: 37.5 rows of half blocks
      {288, 216, 287, 108},
      {288, 216, 1, 1},
      {288, 216, 0, 1},  // no room: one column still
      {8, 5, 8, 3},      // 2.5 rows: more pixel rows than the LCD has
      {7, 3, 5, 1},
  };
  for (const Case& c : cases) {
    Picture picture;
    picture.lcd = noise(c.width, c.height);
    const auto lines = read_back(sim::terminal::draw_color(picture, c.columns));
    const int wide = std::max(1, std::min(c.columns, c.width));
    ASSERT_GT(lines.size(), static_cast<std::size_t>(c.rows)) << c.width << "x" << c.height;
    ASSERT_FALSE(lines[c.rows].empty());
    EXPECT_EQ(lines[c.rows][0].glyph, "L") << "the LEDs follow the " << c.rows << " rows, in "
                                           << c.columns;
    int mismatches = 0;
    for (int row = 0; row < c.rows; ++row) {
      ASSERT_EQ(lines[row].size(), static_cast<std::size_t>(wide)) << "line " << row;
      for (int column = 0; column < wide; ++column) {
        const auto across = part(column, wide, c.width);
        const Rgb top = average_of(picture.lcd, across, part(2 * row, 2 * c.rows, c.height));
        const Rgb bottom = average_of(picture.lcd, across, part(2 * row + 1, 2 * c.rows, c.height));
        const Cell& cell = lines[row][column];
        if (!(cell.ink == top) || !(cell.paper == bottom)) {
          if (++mismatches <= 3) {
            ADD_FAILURE() << c.width << "x" << c.height << " in " << c.columns << ", cell "
                          << column << "," << row << ": " << cell.ink << "/" << cell.paper
                          << " for " << top << "/" << bottom;
          }
        }
      }
    }
    EXPECT_EQ(mismatches, 0) << c.width << "x" << c.height << " in " << c.columns;
  }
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

// A faulty application may leave its highlight off the keypad: the picture marks it.
TEST(Terminal, AHighlightOffTheKeypadIsAQuestionMark) {
  std::string why;
  ASSERT_TRUE(sim::ensure_font("DejaVu Sans", &why)) << why;
  sim::Session session;
  ASSERT_TRUE(session.start(&why)) << why;
  session.settle();
  const std::int32_t column = cursor_pos_x;
  cursor_pos_x = 4;  // the application waits for a key meanwhile
  const Picture picture = sim::terminal::picture_now();
  cursor_pos_x = column;
  ASSERT_TRUE(session.stop(&why)) << why;
  EXPECT_EQ(picture.highlighted, '?');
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

// The bytes of a small drawing: a colour is sent only where it changes along a line, and
// each line ends in a reset.
TEST(Terminal, ADrawingSendsEachColourOnlyWhereItChanges) {
  Picture picture;
  picture.lcd.width = 4;
  picture.lcd.height = 2;
  picture.lcd.rgb = {1, 2, 3, 1, 2, 3, 4, 5, 6, 4, 5, 6,           // top: A A B B
                     7, 8, 9, 7, 8, 9, 7, 8, 9, 200, 201, 202};  // bottom: C C C D
  const std::string led = "  \x1b[38;2;70;70;70m\xe2\x97\x8f\x1b[0m off";
  EXPECT_EQ(sim::terminal::draw_color(picture, 80),
            "\x1b[38;2;1;2;3m\x1b[48;2;7;8;9m\xe2\x96\x80\xe2\x96\x80"
            "\x1b[38;2;4;5;6m\xe2\x96\x80\x1b[48;2;200;201;202m\xe2\x96\x80\x1b[0m\n"
            "LEDs" + led + led + led + led + "\n");
}

// Black is sent too, not left to the terminal's own colours; a picture without an LCD
// (none drawn yet) is the LEDs alone, and a one-pixel-wide LCD one half block a row.
TEST(Terminal, BlackIsSentAndAnLcdOfNoPixelsDrawsOnlyTheLeds) {
  const std::string led = "  \x1b[38;2;70;70;70m\xe2\x97\x8f\x1b[0m off";
  const std::string leds = "LEDs" + led + led + led + led + "\n";
  Picture picture;
  picture.lcd.width = 1;
  picture.lcd.height = 2;
  picture.lcd.rgb = {0, 0, 0, 0, 0, 0};
  EXPECT_EQ(sim::terminal::draw_color(picture, 80),
            "\x1b[38;2;0;0;0m\x1b[48;2;0;0;0m\xe2\x96\x80\x1b[0m\n" + leds);
  for (const auto& [width, height] : {std::pair{0, 0}, std::pair{0, 4}, std::pair{4, 0}}) {
    picture.lcd.width = width;
    picture.lcd.height = height;
    picture.lcd.rgb.clear();
    EXPECT_EQ(sim::terminal::draw_color(picture, 80), leds) << width << "x" << height;
  }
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
      {31, {"LEDs   off", "       amber, fast blink", "       off   off"}},
      {18, {"LEDs   off", "       amber, fast blink", "       off   off"}},  // just fits
      {20, {"LEDs   off", "       amber, fast blink", "       off   off"}},
      {6, {"LEDs   off", "       amber, fast blink", "       off", "       off"}},
  };
  for (const Case& c : cases) {
    const auto lines = read_back(sim::terminal::draw_color(picture, c.columns));
    ASSERT_EQ(lines.size(), 2 + c.leds.size()) << c.columns;
    for (std::size_t i = 0; i < c.leds.size(); ++i) {
      std::string words;
      int dots = 0;
      for (const Cell& cell : lines[2 + i]) {
        if (cell.glyph != "\xe2\x97\x8f") words += cell.glyph;
        else ++dots;
      }
      EXPECT_EQ(words, c.leds[i]) << c.columns;
      // Only an LED wider than the columns passes them, alone on its line.
      EXPECT_TRUE(static_cast<int>(lines[2 + i].size()) <= c.columns || dots == 1) << c.leds[i];
    }
  }
}

// A style left as it is draws plain text; asked for colour, 80 columns.
TEST(Terminal, TheDefaultStyleIsPlainAndColourIsEightyColumns) {
  Picture picture;
  picture.lcd = noise(288, 216);
  picture.text = "7";
  EXPECT_EQ(sim::terminal::draw(picture, sim::terminal::Style{}), sim::terminal::draw_plain(picture));
  sim::terminal::Style color;
  color.color = true;
  EXPECT_EQ(sim::terminal::draw(picture, color), sim::terminal::draw_color(picture, 80));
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

// A pseudo-terminal of the test's own, `columns` wide, and a pipe: a terminal and not.
class Outputs : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"COLUMNS", "NO_COLOR", "TERM"}) {
      const char* value = std::getenv(name);
      saved_.push_back({name, value != nullptr, value != nullptr ? value : ""});
    }
    ASSERT_EQ(pipe(pipe_), 0);
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) {
      terminal_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    }
  }
  void TearDown() override {
    for (const Saved& s : saved_) {
      if (s.set) setenv(s.name, s.value.c_str(), 1);
      else unsetenv(s.name);
    }
    for (int fd : {pipe_[0], pipe_[1], master_, terminal_}) {
      if (fd >= 0) close(fd);
    }
  }
  void set_width(int columns) {
    struct winsize size = {};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(columns);
    ASSERT_EQ(ioctl(terminal_, TIOCSWINSZ, &size), 0);
  }
  struct Saved {
    const char* name;
    bool set;
    std::string value;
  };
  std::vector<Saved> saved_;
  int pipe_[2] = {-1, -1};
  int master_ = -1;
  int terminal_ = -1;
};

TEST_F(Outputs, ATerminalsWidthComesFirstThenAWholeColumnsThenEighty) {
  struct Case {
    const char* columns;  // unset for none
    int width;            // where the output is no terminal
  };
  const Case cases[] = {
      {nullptr, 80}, {"72", 72},  {"1", 1},    {"100000", 100000}, {"100001", 80},
      {"0", 80},     {"-3", 80},  {"72x", 80}, {"", 80},           {"wide", 80},
  };
  for (const Case& c : cases) {
    if (c.columns != nullptr) setenv("COLUMNS", c.columns, 1);
    else unsetenv("COLUMNS");
    EXPECT_EQ(sim::terminal::columns_for(pipe_[1]), c.width) << (c.columns ? c.columns : "unset");
  }
  if (terminal_ < 0) GTEST_SKIP() << "no pseudo-terminal here";
  setenv("COLUMNS", "72", 1);
  set_width(50);
  EXPECT_EQ(sim::terminal::columns_for(terminal_), 50);
  set_width(0);  // a terminal that does not know its width
  EXPECT_EQ(sim::terminal::columns_for(terminal_), 72);
}

TEST_F(Outputs, AutoColorIsForATerminal) {
  if (terminal_ < 0) GTEST_SKIP() << "no pseudo-terminal here";
  unsetenv("NO_COLOR");
  setenv("TERM", "xterm", 1);
  set_width(60);
  using sim::terminal::ColorMode;
  EXPECT_TRUE(sim::terminal::color_for(ColorMode::Auto, terminal_));
  EXPECT_FALSE(sim::terminal::color_for(ColorMode::Auto, pipe_[1]));
  const sim::terminal::Style style = sim::terminal::style_for(ColorMode::Auto, terminal_);
  EXPECT_TRUE(style.color);
  EXPECT_EQ(style.columns, 60);
  setenv("NO_COLOR", "1", 1);
  EXPECT_FALSE(sim::terminal::style_for(ColorMode::Auto, terminal_).color);
  EXPECT_TRUE(sim::terminal::color_for(ColorMode::Always, pipe_[1]));
}

}  // namespace
