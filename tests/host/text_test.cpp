// Text of the host's graphics service: sizes, advances, blending, clipping, length, fonts.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "host/display.h"
#include "host/linux/font.h"
#include "platform/gmn.h"

namespace {

// Draws text through the graphics service and inspects the pixels of the front buffer. The fixture
// loads one font for the whole suite and resets the display before each test; draw() clears the
// port, sets the size, draws and updates before it takes the image. Because the background colour
// is not black, drawn_box() measures whole character cells, not just the strokes. Clipping is
// tested by comparing an image with a shifted copy of one drawn fully inside the port.
constexpr int kWidth = host::display::kDefaultWidth;
constexpr int kHeight = host::display::kDefaultHeight;
constexpr int kInk = 3;    // slot drawn as the foreground
constexpr int kPaper = 4;  // slot drawn as the background

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
constexpr Rgb kInkRgb{250, 20, 0};
constexpr Rgb kPaperRgb{0, 40, 200};
constexpr Rgb kNothing{0, 0, 0};

// Pixels lie row by row, three bytes each: in an image 288 wide, (2, 1) starts at byte (288 + 2) *
// 3 = 870. There is no range check, so callers keep to the image.
Rgb at(const host::Image& image, int x, int y) {
  const std::uint8_t* p = &image.rgb[(static_cast<std::size_t>(y) * image.width + x) * 3];
  return {p[0], p[1], p[2]};
}

// The rectangle of pixels that are not the port's untouched black.
struct Box {
  // The starting values are inverted so that the first pixel found sets all four edges. Until then
  // width() and height() mean nothing, so empty() has to be asked first.
  int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;  // inclusive
  int width() const { return x1 - x0 + 1; }
  int height() const { return y1 - y0 + 1; }
  bool empty() const { return x1 < 0; }
};
Box drawn_box(const host::Image& image) {
  Box box;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (at(image, x, y) == kNothing) continue;
      box.x0 = std::min(box.x0, x);
      box.y0 = std::min(box.y0, y);
      box.x1 = std::max(box.x1, x);
      box.y1 = std::max(box.y1, y);
    }
  }
  return box;
}

class Text : public ::testing::Test {
 protected:
  // Runs once, so the loaded font is shared by the tests of the suite; a test that loads another
  // has to bring this one back.
  static void SetUpTestSuite() {
    std::string why;
    ASSERT_TRUE(host::display::load_font("DejaVu Sans", &why)) << why;
  }

  void SetUp() override {
    host::display::reset();
    port_ = GMNGetDisplayPort();
    ASSERT_EQ(GMNCreateSettings(0, &settings_), 0);
    const GMNColor ink = {1, 250, 20, 0, 0};
    const GMNColor paper = {1, 0, 40, 200, 0};
    GMNSetColor(settings_, kInk, &ink);
    GMNSetColor(settings_, kPaper, &paper);
  }

  // Draws `length` bytes of `text` on a fresh port and returns what is shown.
  host::Image draw_bytes(const char* text, int32_t length, int32_t x, int32_t y, int32_t size = 24) {
    clear();
    GMNFont font = 0;
    int32_t old_size = 0;
    // The current font is fetched only to be set again with the new size, which leaves the
    // typeface as it is.
    GMNGetFont(settings_, &font, &old_size);
    GMNSetFont(settings_, font, size);
    GMNPoint point;
    GMNSetPoint(&point, x, y);
    GMNDrawText(port_, settings_, kInk, kPaper, text, length, &point, 0);
    GMNUpdateDisplayPort();
    return host::display::front_buffer();
  }
  host::Image draw(const std::string& text, int32_t x, int32_t y, int32_t size = 24) {
    return draw_bytes(text.c_str(), static_cast<int32_t>(text.size()), x, y, size);
  }

  // Both slots are black, so what an earlier draw left behind cannot widen the box measured next.
  void clear() {
    GMNRectangle all;
    GMNSetRectangle(&all, 0, 0, kWidth, kHeight);
    GMNDrawRectangle(port_, settings_, kGMNSlotBlack, kGMNSlotBlack, &all);
  }

  GMNPort port_ = 0;
  GMNSettings settings_ = 0;
};

TEST_F(Text, CellIsAsTallAsTheSizeAndHoldsTheBaseline) {
  for (int size : {14, 18, 22, 24, 60}) {
    const Box box = drawn_box(draw("Hg8", 20, 100, size));
    EXPECT_EQ(box.height(), size) << "size " << size;
    // More of the cell lies above the baseline than below it.
    EXPECT_LT(box.y0, 100 - size / 2) << "size " << size;
    EXPECT_GT(box.y1, 100) << "size " << size;
    EXPECT_EQ(box.x0, 20) << "size " << size;
  }
}

struct Advance {
  std::string text;
  int width;
};

class Size24 : public Text, public ::testing::WithParamInterface<Advance> {};

// Widths add up cell by cell: "12+3" is 12 + 12 + 20 + 12 = 56, and the longest expression comes
// to 83.
TEST_P(Size24, ExpressionBytesAdvanceByTheWidthTable) {
  const Box box = drawn_box(draw(GetParam().text, 50, 100));
  EXPECT_EQ(box.x0, 50);
  EXPECT_EQ(box.width(), GetParam().width);
}

INSTANTIATE_TEST_SUITE_P(
    Widths, Size24,
    ::testing::Values(Advance{"0", 12}, Advance{"7", 12}, Advance{"+", 20}, Advance{"-", 8},
                      Advance{".", 6}, Advance{"/", 10}, Advance{"*", 11},
                      Advance{"12+3", 56}, Advance{"-0.5*4/2", 8 + 12 + 6 + 12 + 11 + 12 + 10 + 12}));

TEST_F(Text, LettersAndOtherSizesUseTheFontsAdvances) {
  const int l = drawn_box(draw("l", 50, 100)).width();
  const int w = drawn_box(draw("W", 50, 100)).width();
  EXPECT_LT(l, w);
  const int dot18 = drawn_box(draw(".", 50, 100, 18)).width();
  const int eight18 = drawn_box(draw("8", 50, 100, 18)).width();
  EXPECT_LT(dot18, eight18);
  // The 12 pixels of a digit belong to size 24 and must not be applied at size 18.
  EXPECT_NE(eight18, 12);
}

// Pixels on glyph edges are mixtures; half coverage would give about (125, 30, 100). A channel
// outside the range between the two colours means the blend went wrong.
TEST_F(Text, CoverageBlendsFromPaperToInk) {
  const host::Image image = draw("8@", 50, 100);
  const Box box = drawn_box(image);
  int ink = 0, paper = 0, between = 0, off_line = 0;
  for (int y = box.y0; y <= box.y1; ++y) {
    for (int x = box.x0; x <= box.x1; ++x) {
      const Rgb c = at(image, x, y);
      if (c == kInkRgb) {
        ++ink;
      } else if (c == kPaperRgb) {
        ++paper;
      } else {
        ++between;
        // On the way from paper to ink every channel moves one way only.
        if (c.r < 0 || c.r > 250 || c.g < 20 || c.g > 40 || c.b > 200) ++off_line;
      }
    }
  }
  EXPECT_GT(ink, 10);
  EXPECT_GT(paper, 10);
  EXPECT_GT(between, 10);
  EXPECT_EQ(off_line, 0);
  EXPECT_EQ(ink + paper + between, box.width() * box.height());
}

TEST_F(Text, LengthBoundsTheText) {
  const host::Image twelve = draw("12", 40, 100);
  // Exactly two bytes, no NUL after them: nothing past them may be read.
  const std::vector<char> bytes = {'1', '2'};
  EXPECT_TRUE(draw_bytes(bytes.data(), 2, 40, 100) == twelve);
  EXPECT_TRUE(draw_bytes("12345", 2, 40, 100) == twelve);
  EXPECT_FALSE(draw_bytes("12345", 3, 40, 100) == twelve);
  // The literal is split because "\02" would be read as a single octal escape. The NUL inside the
  // given length ends the text, so only the "1" is shown.
  EXPECT_TRUE(draw_bytes("1\0" "2", 3, 40, 100) == draw("1", 40, 100));
  EXPECT_TRUE(drawn_box(draw_bytes("12", -1, 40, 100)).empty());
  EXPECT_TRUE(drawn_box(draw_bytes("12", INT32_MIN, 40, 100)).empty());
  EXPECT_TRUE(drawn_box(draw_bytes("", 0, 40, 100)).empty());
}

struct Edge {
  int32_t x, y;
  const char* what;
};

class TextClip : public Text, public ::testing::WithParamInterface<Edge> {};

// Pixels of `image`, a text drawn at (x, y), that are not `reference`, the same text
// drawn at (rx, ry) wholly in the port, moved there.
int wrong_pixels(const host::Image& image, int64_t x, int64_t y, const host::Image& reference,
                 int64_t rx, int64_t ry) {
  int wrong = 0;
  for (int py = 0; py < kHeight; ++py) {
    for (int px = 0; px < kWidth; ++px) {
      // Maps a pixel back to the reference: with the text at x = -17 and the reference at 100,
      // column 0 corresponds to column 117. The 64-bit type is needed because positions go down to
      // INT32_MIN, and subtracting that overflows 32 bits.
      const int64_t sx = px - x + rx;
      const int64_t sy = py - y + ry;
      // Places beyond the reference are expected to be black, which holds because its text lies
      // wholly inside the port.
      const bool inside = sx >= 0 && sx < kWidth && sy >= 0 && sy < kHeight;
      const Rgb expected = inside ? at(reference, static_cast<int>(sx), static_cast<int>(sy))
                                  : kNothing;
      wrong += at(image, px, py) == expected ? 0 : 1;
    }
  }
  return wrong;
}

// Text placed across an edge shows exactly the part of it that lies in the port.
TEST_P(TextClip, ShowsThePartInThePort) {
  const std::string text = "8+W.8";
  const host::Image reference = draw(text, 100, 100);
  const Edge& e = GetParam();
  EXPECT_EQ(wrong_pixels(draw(text, e.x, e.y), e.x, e.y, reference, 100, 100), 0) << e.what;
}

// A text with one column or one row of its cells in the port shows that column or row.
TEST_F(Text, OneColumnOrRowInThePortIsShown) {
  const std::string text = "8+W.8";
  const host::Image reference = draw(text, 100, 100);
  const Box box = drawn_box(reference);  // the cells' paper fills them
  const int first_advance = drawn_box(draw("8", 100, 100)).width();
  // With an advance of 12, the left case starts at -11, so the first cell covers columns -11 to 0
  // and only its last is visible. The vertical cases move the cell's top, found at box.y0 for
  // baseline 100, to row -23 and to the last row.
  const Edge edges[] = {{1 - first_advance, 100, "left"},
                        {kWidth - 1, 100, "right"},
                        {100, 100 + (1 - 24) - box.y0, "top"},
                        {100, 100 + (kHeight - 1) - box.y0, "bottom"}};
  for (const Edge& e : edges) {
    const host::Image image = draw(text, e.x, e.y);
    EXPECT_FALSE(drawn_box(image).empty()) << e.what;
    EXPECT_EQ(wrong_pixels(image, e.x, e.y, reference, 100, 100), 0) << e.what;
  }
}

// Besides ordinary cuts, these include positions at the limits of int32_t, where adding a text's
// width or height would overflow 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Edges, TextClip,
    ::testing::Values(Edge{-17, 100, "left"}, Edge{kWidth - 30, 100, "right"},
                      Edge{100, 8, "top"}, Edge{100, kHeight + 3, "bottom"},
                      Edge{-9, 5, "top left"}, Edge{kWidth - 9, kHeight + 2, "bottom right"},
                      Edge{-1000, 100, "far left"}, Edge{kWidth, 100, "just right"},
                      Edge{INT32_MIN, INT32_MIN, "most negative"},
                      Edge{INT32_MAX, INT32_MAX, "most positive"},
                      Edge{100, INT32_MAX, "far below"}, Edge{100, INT32_MIN, "far above"}));

// A short text drawn across the cells of a longer one that came before, then the longer
// one again, shows what painting every text in full shows.
TEST_F(Text, ShortTextOverALongerOneShowsWhatPaintingInFullShows) {
  // Each run starts from a cleared port and draws the same sequence, so the two images can differ
  // only through the tracking setting.
  auto texts = [&] {
    clear();
    GMNPoint point;
    GMNSetPoint(&point, 40, 100);
    GMNDrawText(port_, settings_, kInk, kPaper, "12345", 5, &point, 0);
    // The short text starts six pixels into the first cell and so straddles cells of the longer
    // one, instead of lining up with them.
    GMNSetPoint(&point, 46, 100);
    GMNDrawText(port_, settings_, kInk, kPaper, "8", 1, &point, 0);
    GMNSetPoint(&point, 40, 100);
    GMNDrawText(port_, settings_, kInk, kPaper, "12345", 5, &point, 0);
    GMNUpdateDisplayPort();
    return host::display::front_buffer();
  };
  host::display::set_damage_tracking(false);
  const host::Image reference = texts();
  host::display::set_damage_tracking(true);
  EXPECT_TRUE(texts() == reference);
}

TEST_F(Text, LongTextRunsOffTheRightEdgeSafely) {
  const std::string text(100000, '8');
  const host::Image image = draw(text, 5, 100);
  const Box box = drawn_box(image);
  EXPECT_EQ(box.x0, 5);
  EXPECT_EQ(box.x1, kWidth - 1);
}

// A missing font is named; no package is advised that would not provide it.
TEST_F(Text, MissingFontIsRefusedByNameAndTheFontInUseStays) {
  const host::Image before = draw("8", 50, 100);
  // The last pattern is a file that exists and can be read but is not a font, so finding the file
  // is not enough.
  const std::string patterns[] = {"No Such Family Plenvik", "/nonexistent/plenvik.ttf",
                                  "/proc/self/status"};
  for (const std::string& pattern : patterns) {
    std::string why;
    EXPECT_FALSE(host::display::load_font(pattern, &why)) << pattern;
    EXPECT_NE(why.find(pattern), std::string::npos) << why;
    EXPECT_EQ(why.find("Debian package"), std::string::npos) << why;
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
  }
  EXPECT_TRUE(draw("8", 50, 100) == before);
}

// The cases show that letter case and anything after a colon do not matter, while file paths,
// unknown families and the empty pattern give an empty name.
TEST(FontPackage, NamesThePackageOfAKnownFamilyOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"DejaVu Sans", "fonts-dejavu-core"},     {"DejaVu Sans:bold", "fonts-dejavu-core"},
      {"liberation sans", "fonts-liberation"},  {"Liberation Mono:style=Bold", "fonts-liberation"},
      {"Noto Sans", "fonts-noto-core"},         {"No Such Family Plenvik", ""},
      {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", ""}, {"", ""},
  };
  for (const auto& [pattern, package] : cases) {
    EXPECT_EQ(host::font_package(pattern), package) << pattern;
  }
}

TEST_F(Text, AnotherFontChangesTheGlyphs) {
  const host::Image regular = draw("Hello", 20, 100, 30);
  std::string why;
  ASSERT_TRUE(host::display::load_font("DejaVu Sans:bold", &why)) << why;
  const host::Image bold = draw("Hello", 20, 100, 30);
  // Restores the suite's shared font, both for the comparison below and for tests that run later.
  ASSERT_TRUE(host::display::load_font("DejaVu Sans", &why)) << why;
  EXPECT_FALSE(bold == regular);
  EXPECT_TRUE(draw("Hello", 20, 100, 30) == regular);
}

}  // namespace
