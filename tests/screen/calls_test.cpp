// The graphics calls of the drawing context and of the two views, through a recorder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "core/calc.h"
#include "screen/screen.h"
#include "tests/screen/gmn_recorder.h"

namespace {

using Calls = std::vector<std::string>;

// Starts each test from a 288 by 216 port, installed graphics, an empty expression without error
// and the cursor on column 1, row 1. The recorder and the calculator variables are globals that
// outlive a test, so what one test changes has to be put back here.
class Screen : public ::testing::Test {
 protected:
  void SetUp() override {
    recorder::set_port_size(288, 216);
    SetupGraphics();
    std::memset(calc_string, 0, sizeof calc_string);
    error = 0;
    cursor_pos_x = 1;
    cursor_pos_y = 1;
    // Comes last, so that a test's expected list does not begin with the calls SetupGraphics made
    // above.
    recorder::clear();
  }
};

// Runs the setup again on an empty log and fixes the whole sequence: the palette goes in before
// the rectangle that uses slot 3, and the update follows the rectangle.
TEST_F(Screen, SetupInstallsThePaletteClearsAndShows) {
  recorder::clear();
  SetupGraphics();
  const Calls expected = {
      "GetDisplayPort",
      "CreateSettings 0",
      "SetColor 5 3 1:240,210,155,0",
      "SetColor 5 4 1:0,0,255,0",
      "SetColor 5 5 1:0,0,0,0",
      "SetColor 5 6 1:250,250,0,0",
      "SetColor 5 7 1:0,0,100,0",
      "GetPortDimensions 41",
      "DrawRectangle 41 5 3 3 0,0,288,216",
      "UpdateDisplayPort",
  };
  EXPECT_EQ(recorder::calls(), expected);
  EXPECT_EQ(gDisplayPort, recorder::kPort);
  EXPECT_EQ(gGraphicsSettings, recorder::kSettings);
  ShutdownGraphics();
  EXPECT_EQ(recorder::calls().back(), "DestroySettings 5");
}

// The rectangle follows the size reported at each call, and a 0 by 0 port still gets its empty
// rectangle. No UpdateDisplayPort is expected, so showing the result is left to the caller.
TEST_F(Screen, ClearScreenFillsWhateverThePortReports) {
  const struct {
    int width, height;
  } ports[] = {{288, 216}, {320, 240}, {1, 1}, {0, 0}};
  for (const auto& port : ports) {
    recorder::set_port_size(port.width, port.height);
    recorder::clear();
    EXPECT_EQ(ClearScreen(), 0);
    const Calls expected = {"GetPortDimensions 41",
                            "DrawRectangle 41 5 3 3 0,0," + std::to_string(port.width) + "," +
                                std::to_string(port.height)};
    EXPECT_EQ(recorder::calls(), expected);
  }
}

// The arguments 50, 10 come out as the point 10,50, because WriteText takes y first. SetFont is
// expected even where the size already was 24, and an empty string is still drawn, with length 0.
TEST_F(Screen, WriteTextSetsSize24ThenDrawsYBeforeX) {
  const struct {
    const char* text;
    int previous_size;
  } cases[] = {{"Select", 24}, {"ab", 14}, {"", 18}, {"x", 22}};
  for (const auto& c : cases) {
    GMNSetFont(gGraphicsSettings, recorder::kFont, c.previous_size);
    recorder::clear();
    EXPECT_EQ(WriteText(c.text, 50, 10, kBottomMenuText, kBottomMenuBack), 0);
    const std::string text = c.text;
    const Calls expected = {
        "GetFont 5",
        "SetFont 5 77 24",
        "DrawText 41 5 6 7 \"" + text + "\" " + std::to_string(text.size()) + " 10,50 0",
    };
    EXPECT_EQ(recorder::calls(), expected);
  }
}

// The bar is 300 wide on a 288 wide port and covers rows 185 to 216. Each label sets the font
// again.
TEST_F(Screen, BottomMenuIsA300WideBarWithThreeLabels) {
  DrawBottomMenu();
  const Calls expected = {
      "DrawRectangle 41 5 7 7 0,185,300,32",
      "GetFont 5", "SetFont 5 77 24", "DrawText 41 5 6 7 \"Select\" 6 5,210 0",
      "GetFont 5", "SetFont 5 77 24", "DrawText 41 5 6 7 \"Clear\" 5 118,210 0",
      "GetFont 5", "SetFont 5 77 24", "DrawText 41 5 6 7 \"Delete\" 6 219,210 0",
  };
  EXPECT_EQ(recorder::calls(), expected);
}

// Column c, row r of the key grid lies at 96 + 25c, 65 + 35r. The nudged "+" would be at 171,135
// and is drawn at 167,134.
struct KeyAt {
  const char* text;
  int x, y;
};
// Every key in drawing order, with the four nudged ones where they end up.
const KeyAt kKeys[16] = {
    {"7", 96, 65},   {"8", 121, 65},  {"9", 146, 65},  {"/", 171, 65},
    {"4", 96, 100},  {"5", 121, 100}, {"6", 146, 100}, {"*", 171, 100},
    {"1", 96, 135},  {"2", 121, 135}, {"3", 146, 135}, {"+", 167, 134},
    {".", 99, 170},  {"0", 121, 170}, {"=", 143, 170}, {"_", 172, 159},
};

class Keypad : public Screen, public ::testing::WithParamInterface<int> {};

TEST_P(Keypad, DrawsAllSixteenKeysWithOnlyTheCursorsHighlighted) {
  // The parameter doubles as the index into kKeys: 11 gives column 3, row 2, which is "+".
  cursor_pos_x = GetParam() % 4;
  cursor_pos_y = GetParam() / 4;
  Update_display();
  const auto& texts = recorder::texts();
  ASSERT_EQ(texts.size(), 16u);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(texts[i].text, kKeys[i].text) << i;
    EXPECT_EQ(texts[i].x, kKeys[i].x) << kKeys[i].text;
    EXPECT_EQ(texts[i].y, kKeys[i].y) << kKeys[i].text;
    EXPECT_EQ(texts[i].foreground, i == GetParam() ? kHiLight : kBlack) << kKeys[i].text;
    EXPECT_EQ(texts[i].background, kBackGround) << kKeys[i].text;
  }
  const auto& calls = recorder::calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetFont 5 77 24"), 16);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "UpdateDisplayPort"), 0);
}

INSTANTIATE_TEST_SUITE_P(EveryCursor, Keypad, ::testing::Range(0, 16));

struct Expression {
  std::string text;
  bool is_error;
  std::size_t start;  // index of calc_string where the drawn text begins
  // 273 minus the widths of the drawn characters: "12+3" has three digits of 12 and a plus of 20,
  // so it begins at 273 - 56 = 217. An error begins at 228 instead.
  int x;
};
void PrintTo(const Expression& e, std::ostream* os) { *os << '"' << e.text << '"'; }

class ExpressionView : public Screen, public ::testing::WithParamInterface<Expression> {};

// The strip is painted after the text, so it covers columns 0 to 5, which a long expression
// starting at x 1 runs into. calls[3] is the text itself, checked field by field through texts().
TEST_P(ExpressionView, DrawsTheTailRightAlignedBetweenBoxAndStrip) {
  const Expression& e = GetParam();
  // strcpy does not check the size, so an added case must fit calc_string together with its
  // terminating zero.
  std::strcpy(calc_string, e.text.c_str());
  error = e.is_error ? 1 : 0;
  Update_calc_numbers();
  const auto& calls = recorder::calls();
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0], "DrawRectangle 41 5 7 7 6,7,276,32");
  EXPECT_EQ(calls[1], "GetFont 5");
  EXPECT_EQ(calls[2], "SetFont 5 77 24");
  EXPECT_EQ(calls[4], "DrawRectangle 41 5 3 3 0,0,6,39");
  ASSERT_EQ(recorder::texts().size(), 1u);
  const recorder::DrawnText& drawn = recorder::texts()[0];
  // Straight from calc_string: the view keeps no copy.
  EXPECT_EQ(drawn.address, calc_string + e.start);
  EXPECT_EQ(drawn.text, e.text.substr(e.start));
  EXPECT_EQ(drawn.x, e.x);
  EXPECT_EQ(drawn.y, 32);
  EXPECT_EQ(drawn.foreground, kBottomMenuText);
  EXPECT_EQ(drawn.background, kBottomMenuBack);
}

const std::string kDigits20(20, '1');
// The long cases sit on the cutting limit: leading characters are dropped until the rest starts at
// x 1 or more. The case beginning "75/" is 273 wide and would start at 0, so the 7 goes and the
// rest starts at 12. The last case shows that with the error flag set the text is not measured.
INSTANTIATE_TEST_SUITE_P(
    Texts, ExpressionView,
    ::testing::Values(Expression{"", false, 0, 273}, Expression{"7", false, 0, 261},
                      Expression{"12+3", false, 0, 217},
                      Expression{std::string(21, '9'), false, 0, 21},
                      Expression{std::string(22, '9'), false, 0, 9},
                      Expression{std::string(30, '9'), false, 8, 9},
                      Expression{kDigits20 + "+", false, 0, 13},
                      Expression{"5" + kDigits20 + "+", false, 0, 1},
                      Expression{"75/" + std::string(9, '1') + "*" + std::string(10, '1'), false,
                                 1, 12},
                      Expression{"+" + std::string(21, '2'), false, 0, 1},
                      Expression{"5*" + std::string(21, '1'), false, 1, 10},
                      Expression{"./*-" + std::string(40, '.'), false, 1, 4},
                      Expression{std::string(1009, '8'), false, 987, 9},
                      Expression{"Error", true, 0, 228},
                      Expression{"whatever is there", true, 0, 228}));

}  // namespace
