// The main screen's pixels on the host's graphics service.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

#include "core/calc.h"
#include "host/display.h"
#include "host/image.h"
#include "host/png.h"
#include "platform/gmn.h"
#include "screen/screen.h"
#include "tests/screen/main_screen.h"

namespace {

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

// These repeat the colours SetupGraphics installs in the palette, so a change there has to be made
// here too.
constexpr Rgb kBackgroundRgb{240, 210, 155};
constexpr Rgb kBoxRgb{0, 0, 100};
constexpr Rgb kTextRgb{250, 250, 0};
constexpr Rgb kBlueRgb{0, 0, 255};

// Pixels are stored row by row, three bytes each. Nothing is checked here, so x and y must lie
// inside the image.
Rgb at(const host::Image& image, int x, int y) {
  const std::uint8_t* p = &image.rgb[(static_cast<std::size_t>(y) * image.width + x) * 3];
  return {p[0], p[1], p[2]};
}

std::string str(Rgb c) {
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

// Columns [first, last] of the pixels in the box that are not `paper`; first > last if none.
struct Span {
  // Both ends start out of reach, so the first inked pixel replaces them through min and max.
  int first = 1 << 30;
  int last = -1;
};
// The box is half open: x1 and y1 are left out. A pixel that differs from `paper` at all counts as
// ink, so the faint edges of a glyph count too. The box must lie inside the image.
Span ink(const host::Image& image, int x0, int y0, int x1, int y1, Rgb paper) {
  Span span;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      if (!(at(image, x, y) == paper)) {
        span.first = std::min(span.first, x);
        span.last = std::max(span.last, x);
      }
    }
  }
  return span;
}

// Counts the pixels of a half-open box that pass the test. Unlike ink(), it first clips the box to
// the image.
template <typename Test>
int count_if(const host::Image& image, int x0, int y0, int x1, int y1, Test test) {
  int n = 0;
  for (int y = std::max(y0, 0); y < std::min(y1, image.height); ++y) {
    for (int x = std::max(x0, 0); x < std::min(x1, image.width); ++x) {
      if (test(at(image, x, y))) ++n;
    }
  }
  return n;
}

// Counts exact matches, so pixels where glyph and background blend are left out.
int count(const host::Image& image, int x0, int y0, int x1, int y1, Rgb color) {
  return count_if(image, x0, y0, x1, y1, [&](Rgb c) { return c == color; });
}

// Mostly inked in the highlight colour, or in black, over the background.
bool bluish(Rgb c) { return c.b >= 200 && c.r < 80 && c.g < 80; }
// Pure highlight blue sums to 255 and is not dark, but the box colour 0,0,100 sums to 100 and is.
// The test therefore works just where the box and the soft-key bar are out of the way.
bool dark(Rgb c) { return c.r + c.g + c.b < 150; }

// The name stays empty because it matters for the golden files alone.
host::Image draw(const std::string& expression, bool is_error = false, int cx = 1,
                 int cy = 1) {
  return screen_test::draw_main_screen({"", expression, is_error, cx, cy});
}

// Rows of the expression box that hold text: inside the box, clear of its edges.
constexpr int kBoxTop = 8;
// Exclusive: the box covers rows 7 to 38, and rows 8 to 37 are searched.
constexpr int kBoxBottom = 38;

TEST(MainScreen, ColorsAtKnownPoints) {
  const host::Image image = draw("");
  ASSERT_EQ(image.width, 288);
  ASSERT_EQ(image.height, 216);
  struct Point {
    int x, y;
    Rgb color;
    const char* what;
  };
  // The points come in pairs on both sides of an edge. The box starts at x 6 and is 276 wide, so
  // column 281 is its last and 282 is background again.
  const Point points[] = {
      {0, 0, kBackgroundRgb, "strip, top left"},
      {5, 38, kBackgroundRgb, "strip, bottom right"},
      {6, 7, kBoxRgb, "box, top left"},
      {281, 38, kBoxRgb, "box, bottom right"},
      {282, 20, kBackgroundRgb, "right of the box"},
      {150, 6, kBackgroundRgb, "above the box"},
      {150, 39, kBackgroundRgb, "below the box"},
      {20, 100, kBackgroundRgb, "left of the keypad"},
      {250, 150, kBackgroundRgb, "right of the keypad"},
      {150, 184, kBackgroundRgb, "above the soft-key bar"},
      {0, 185, kBoxRgb, "soft-key bar, top left"},
      {287, 215, kBoxRgb, "soft-key bar, bottom right"},
      {100, 200, kBoxRgb, "soft-key bar between labels"},
  };
  for (const Point& p : points) {
    EXPECT_EQ(str(at(image, p.x, p.y)), str(p.color)) << p.what << " at " << p.x << "," << p.y;
  }
  // Each label has fully inked pixels in the label colour.
  const int label_x[] = {5, 118, 219};
  for (int x : label_x) {
    // Asks for more than 20 exact matches, since the blended edges of the letters do not count.
    // Row 186 is already inside the bar.
    EXPECT_GT(count(image, x, 186, x + 60, 216, kTextRgb), 20) << "label at x " << x;
  }
  // An empty expression draws no text in the box.
  EXPECT_EQ(count(image, 6, 7, 282, 39, kBoxRgb), 276 * 32);
}

// `width` sets how far right the key's cell is searched; `column` and `row` are compared with the
// cursor.
struct Key {
  char symbol;
  int column, row, x, baseline, width;
};
// Left ends, baselines and fixed widths of the keys as drawn.
const Key kKeys[] = {
    {'7', 0, 0, 96, 65, 12},  {'8', 1, 0, 121, 65, 12}, {'9', 2, 0, 146, 65, 12},
    {'/', 3, 0, 171, 65, 10}, {'4', 0, 1, 96, 100, 12}, {'5', 1, 1, 121, 100, 12},
    {'6', 2, 1, 146, 100, 12}, {'*', 3, 1, 171, 100, 11}, {'1', 0, 2, 96, 135, 12},
    {'2', 1, 2, 121, 135, 12}, {'3', 2, 2, 146, 135, 12}, {'+', 3, 2, 167, 134, 20},
    {'.', 0, 3, 99, 170, 6},  {'0', 1, 3, 121, 170, 12}, {'=', 2, 3, 143, 170, 12},
    {'_', 3, 3, 172, 159, 12},
};

// The pair is the cursor's column, then its row.
class Highlight : public ::testing::TestWithParam<std::pair<int, int>> {};

// Draws the screen with the cursor on one key and looks for blue and black ink in each key's cell.
// The highlighted key must have blue and no black, the others black and no blue.
TEST_P(Highlight, OnlyTheCursorKeyIsBlue) {
  const auto [cx, cy] = GetParam();
  const host::Image image = draw("", false, cx, cy);
  int blue_total = 0;
  for (const Key& key : kKeys) {
    // The key's cell: 24 rows around its baseline, with a pixel of slack.
    const int x0 = key.x - 1, x1 = key.x + key.width + 1;
    // The cells of "+" and "_" share rows 138 and 139, so ink there would be counted for both
    // keys.
    const int y0 = key.baseline - 21, y1 = key.baseline + 6;
    const int blue = count_if(image, x0, y0, x1, y1, bluish);
    const int black = count_if(image, x0, y0, x1, y1, dark);
    blue_total += blue;
    if (key.column == cx && key.row == cy) {
      EXPECT_GT(blue, 0) << key.symbol;
      EXPECT_EQ(black, 0) << key.symbol;
    } else {
      EXPECT_EQ(blue, 0) << key.symbol;
      EXPECT_GT(black, 0) << key.symbol;
    }
  }
  // The cells together must account for the blue of the whole picture, so a stray blue pixel
  // between or outside the keys fails here. The box colour does not disturb this: its blue of 100
  // is below the 200 that bluish() asks for.
  EXPECT_EQ(count_if(image, 0, 0, image.width, image.height, bluish), blue_total);
  // The highlight is drawn in the slot's exact colour where the ink covers a pixel.
  EXPECT_GT(count(image, 0, 0, image.width, image.height, kBlueRgb), 0);
}

// The cursor stands on "5", "7", "_", "+" and "." in turn; the last three are keys drawn off the
// regular grid.
INSTANTIATE_TEST_SUITE_P(Cursor, Highlight,
                         ::testing::Values(std::make_pair(1, 1), std::make_pair(0, 0),
                                           std::make_pair(3, 3), std::make_pair(3, 2),
                                           std::make_pair(0, 3)));

struct Placed {
  const char* expression;
  int left;  // where the text begins: 273 minus its width by the width table
};
void PrintTo(const Placed& p, std::ostream* os) { *os << '"' << p.expression << '"'; }

class RightAligned : public ::testing::TestWithParam<Placed> {};

// 273 is the first column after the text, so the last ink may be in column 272, or 271 if the
// glyph leaves a column free. The first ink likewise may lie up to two columns right of the text's
// start.
TEST_P(RightAligned, TextEndsAt273) {
  const host::Image image = draw(GetParam().expression);
  const Span span = ink(image, 6, kBoxTop, 282, kBoxBottom, kBoxRgb);
  EXPECT_GE(span.last, 271);
  EXPECT_LE(span.last, 272);
  EXPECT_GE(span.first, GetParam().left);
  EXPECT_LE(span.first, GetParam().left + 2);
  EXPECT_GT(count(image, 6, kBoxTop, 282, kBoxBottom, kTextRgb), 10);
}

// For "9/3*2-0" the four digits take 48, "/" 10, "*" 11 and "-" 8, together 77, and 273 - 77 =
// 196.
INSTANTIATE_TEST_SUITE_P(Expressions, RightAligned,
                         ::testing::Values(Placed{"12+3", 217}, Placed{"8", 261},
                                           Placed{"9/3*2-0", 196}, Placed{"0.3333333", 171},
                                           Placed{"-13", 241}));

// A cut tail is drawn exactly as the tail alone would be.
TEST(MainScreen, CutTailLooksLikeTheTailAlone) {
  const struct {
    std::string whole, tail;
  } cases[] = {
      {std::string(30, '4'), std::string(22, '4')},
      {"5+" + std::string(21, '8'), "+" + std::string(21, '8')},
      {std::string(200, '7') + "+1", std::string(20, '7') + "+1"},
  };
  // 22 digits are 264 wide and fit, while 23 would be 276 and pass the limit of 273. In the third
  // case "+1" takes 32, which leaves room for 20 sevens: 240 + 32 = 272, so the text starts at x
  // 1.
  for (const auto& c : cases) {
    const host::Image whole = draw(c.whole);
    EXPECT_TRUE(whole == draw(c.tail)) << c.whole;
    // Text starting at x 1 reaches into columns 1 to 5, where the strip painted afterwards must
    // hide it completely.
    EXPECT_EQ(count(whole, 0, 0, 6, 39, kBackgroundRgb), 6 * 39) << "strip, " << c.whole;
  }
}

// 22 digits of 12 are 264 wide, and 273 - 264 = 9. The upper bound of 11 allows for a glyph that
// leaves its first columns free.
TEST(MainScreen, TwentyTwoDigitsStartAtX9) {
  const host::Image image = draw(std::string(22, '0'));
  const Span span = ink(image, 6, kBoxTop, 282, kBoxBottom, kBoxRgb);
  EXPECT_GE(span.first, 9);
  EXPECT_LE(span.first, 11);
  EXPECT_LE(span.last, 272);
}

// The error text has a fixed start and is not aligned to 273, so its ink may go on to column 281,
// the last one of the box.
TEST(MainScreen, ErrorStartsAt228) {
  const host::Image image = draw("Error", true);
  const Span span = ink(image, 6, kBoxTop, 282, kBoxBottom, kBoxRgb);
  EXPECT_GE(span.first, 228);
  EXPECT_LE(span.first, 230);
  EXPECT_LE(span.last, 281);
  EXPECT_GT(count(image, 228, kBoxTop, 282, kBoxBottom, kTextRgb), 10);
  // Its cells stay inside the box.
  EXPECT_EQ(count(image, 282, 0, 288, 39, kBackgroundRgb), 6 * 39);
}

TEST(WriteText, EmptyTextChangesNothing) {
  const host::Image before = draw("12");
  WriteText("", 100, 100, kHiLight, kBottomMenuBack);
  // The front buffer changes with an update, so without this call the comparison would not see
  // anything WriteText had drawn.
  GMNUpdateDisplayPort();
  EXPECT_TRUE(host::display::front_buffer() == before);
}

TEST(WriteText, DrawsAtSize24AfterAnotherSize) {
  draw("");
  // y comes first: the digit goes to x 20 on baseline 150, left of the keypad and on plain
  // background.
  WriteText("8", 150, 20, kBlack, kBottomMenuBack);
  GMNUpdateDisplayPort();
  const host::Image at24 = host::display::front_buffer();
  for (int size : {14, 18, 22}) {
    // Starts again from a fresh picture, so that the digit of the previous round is gone and the
    // size set below is the one difference.
    draw("");
    GMNFont font = 0;
    int32_t ignored = 0;
    // Fetches the current font so that the next call changes its size and nothing else.
    GMNGetFont(gGraphicsSettings, &font, &ignored);
    GMNSetFont(gGraphicsSettings, font, size);
    WriteText("8", 150, 20, kBlack, kBottomMenuBack);
    GMNUpdateDisplayPort();
    EXPECT_TRUE(host::display::front_buffer() == at24) << "after size " << size;
  }
}

TEST(MainScreen, OtherPortSizeIsClearedWholeAndBarStays300Wide) {
  host::display::set_port_size(320, 240);
  const host::Image image = draw("");
  // Put back before the first assertion, because a failing ASSERT leaves the test at once and
  // later tests would then draw on a 320 by 240 port.
  host::display::set_port_size(host::display::kDefaultWidth, host::display::kDefaultHeight);
  ASSERT_EQ(image.width, 320);
  EXPECT_EQ(str(at(image, 319, 239)), str(kBackgroundRgb));
  // The bar starts at row 185 and is 300 by 32, so 299,216 is its last pixel; column 300 and row
  // 217 are background.
  EXPECT_EQ(str(at(image, 299, 216)), str(kBoxRgb));
  EXPECT_EQ(str(at(image, 300, 200)), str(kBackgroundRgb));
  EXPECT_EQ(str(at(image, 0, 217)), str(kBackgroundRgb));
}

// Golden pictures, compared exactly. Remake them with the screen_make_golden tool.
class Golden : public ::testing::TestWithParam<int> {};

// Builds one picture of three equal panels: expected, actual, and a map that is grey where the two
// agree and red where they differ. The panels take the larger width and height, so pictures of
// unequal size can be compared too.
host::Image side_by_side(const host::Image& expected, const host::Image& actual) {
  const int w = std::max(expected.width, actual.width), h = std::max(expected.height, actual.height);
  host::Image out;
  out.width = 3 * w;
  out.height = h;
  out.rgb.assign(static_cast<std::size_t>(out.width) * h * 3, 0);
  auto put = [&](int x, int y, const std::uint8_t* p) {
    std::memcpy(&out.rgb[(static_cast<std::size_t>(y) * out.width + x) * 3], p, 3);
  };
  auto pixel = [](const host::Image& im, int x, int y) -> const std::uint8_t* {
    // A null pointer means that this picture has no such pixel. Its panel then stays black there
    // and the map turns red.
    if (x >= im.width || y >= im.height) return nullptr;
    return &im.rgb[(static_cast<std::size_t>(y) * im.width + x) * 3];
  };
  const std::uint8_t red[3] = {255, 0, 0}, grey[3] = {60, 60, 60};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* e = pixel(expected, x, y);
      const std::uint8_t* a = pixel(actual, x, y);
      if (e) put(x, y, e);
      if (a) put(w + x, y, a);
      put(2 * w + x, y, (e && a && std::memcmp(e, a, 3) == 0) ? grey : red);
    }
  }
  return out;
}

// The parameter is an index into golden_screens(). The reference has to exist already, and a
// missing one fails the test with a hint on how to make it. On a mismatch the comparison picture
// is written beside the reference and the message gives its path.
TEST_P(Golden, MatchesReference) {
  int n = 0;
  const screen_test::MainScreen& screen = screen_test::golden_screens(&n)[GetParam()];
  const char* source = std::getenv("PLENVIK_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "run through ctest, which sets PLENVIK_SOURCE_DIR";
  const std::string folder = std::string(source) + "/tests/screen/golden/";
  const std::string reference = folder + screen.name + ".png";
  host::Image expected;
  std::string why;
  ASSERT_TRUE(host::read_png(reference, &expected, &why))
      << why << "\nmake it with: screen_make_golden " << folder;
  const host::Image actual = screen_test::draw_main_screen(screen);
  if (!(actual == expected)) {
    const std::string diff = folder + screen.name + ".diff.png";
    host::write_png(diff, side_by_side(expected, actual), &why);
    FAIL() << screen.name << " differs from its reference; expected | actual | red where "
           << "they differ: " << diff;
  }
}

// The number of screens is asked for when the tests are set up, so a screen added to
// golden_screens() is tested without a change here; it needs its reference picture, though.
INSTANTIATE_TEST_SUITE_P(Screens, Golden, ::testing::Range(0, [] {
                           int n = 0;
                           screen_test::golden_screens(&n);
                           return n;
                         }()));

}  // namespace
