/*
 * Drives ProcessButtonEvent with press and release codes and checks what it leaves in the
 * calculator's globals and in fake_calls. Helpers set the text, flags and highlight directly, so a
 * test can begin from a chosen state without typing its way there. Much rests on last_button: a
 * press with the same code counts as held and is ignored, and a release sets it to 0. SetUp resets
 * the state once per test, so a loop over several cases must call Reset itself.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <optional>
#include <string>

#include "core/calc.h"
#include "platform/em.h"
#include "sim/run/harness_reset.h"
#include "tests/core/fake_screen.h"

namespace {

constexpr int32_t kLcd = kEMButtonLcd, kClear = kEMButtonClear, kDelete = kEMButtonDelete,
                  kDelete2 = kEMButtonSoftDelete, kSelect = kEMButtonSelect,
                  kSelect2 = kEMButtonSoftSelect;
constexpr int32_t kUp = kEMButtonUp, kLeft = kEMButtonLeft, kRight = kEMButtonRight,
                  kDown = kEMButtonDown, kExit = kEMButtonExit;
// The camera's own numbers: a changed identifier in platform/em.h would miss its button.
static_assert(kLcd == 1 && kClear == 8 && kDelete == 9 && kDelete2 == 10 && kSelect == 11 &&
                  kSelect2 == 23 && kUp == 18 && kLeft == 19 && kRight == 20 && kDown == 21 &&
                  kExit == 24,
              "button identifiers");

// Both marks of an edit, and of a move, end in one display update.
const std::string kExpressionDrawn = "cu";
const std::string kKeypadDrawn = "ku";
const std::string kNothingDrawn = "";

std::string Ones(int terms) {
  std::string text = "1";
  for (int i = 1; i < terms; i++) text += "+1";
  return text;
}

class KeysTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }

  static void Reset() {
    sim::reset_calculator_state();
    display_on = 1;
    fake_calls.clear();
  }

  // A clear of 1 marks the text as a finished result and an err of 1 as a failed one; both change
  // how the next key treats it.
  static void SetText(const std::string& text, uint8_t clear = 0, uint8_t err = 0) {
    ASSERT_LT(text.size(), sizeof calc_string);
    memcpy(calc_string, text.c_str(), text.size() + 1);
    clear_on_next_number = clear;
    error = err;
  }

  static void Highlight(char key) {
    const char* found = static_cast<const char*>(memchr(symbols, key, sizeof symbols));
    ASSERT_NE(found, nullptr) << key;
    const int32_t index = static_cast<int32_t>(found - symbols);
    // The keypad has four columns and is stored row by row: '3' at index 10 is column 2, row 2.
    cursor_pos_x = index % 4;
    cursor_pos_y = index / 4;
  }

  // No release follows, so a second Press of the same code stands for a held key.
  static void Press(int32_t code) { EXPECT_EQ(ProcessButtonEvent(code, 1), 0); }
  static void Release(int32_t code) { EXPECT_EQ(ProcessButtonEvent(code, 0), 0); }
  static void Tap(int32_t code) {
    Press(code);
    Release(code);
  }
  static void Enter(char key) {
    Highlight(key);
    Tap(kSelect);
  }
};

// One row: the text before a Select, and the text after each key; nullptr means refused.
struct SelectRow {
  const char* text;
  uint8_t clear;
  uint8_t err;
  const char* plus;  // "*" and "/" act like "+"
  const char* minus;
  const char* point;
  const char* equals;  // the evaluated text
  const char* three;
};

// After an operator one minus may follow as a sign, so "12+" takes it and "12+-" refuses another.
// A trailing point accepts only a digit, and a number takes one point at most. With clear set, an
// operator continues from the result ("14" to "14+") while a digit or point replaces it ("14" to
// "3").
const SelectRow kSelectTable[] = {
    {"", 0, 0, nullptr, "-", ".", nullptr, "3"},
    {"7", 0, 0, "7+", "7-", "7.", "7", "73"},
    {"7.", 0, 0, nullptr, nullptr, nullptr, nullptr, "7.3"},
    {"-", 0, 0, nullptr, nullptr, "-.", nullptr, "-3"},
    {"12+", 0, 0, nullptr, "12+-", "12+.", nullptr, "12+3"},
    {"12+-", 0, 0, nullptr, nullptr, "12+-.", nullptr, "12+-3"},
    {"5-", 0, 0, nullptr, "5--", "5-.", nullptr, "5-3"},
    {"1.5", 0, 0, "1.5+", "1.5-", nullptr, "1.5", "1.53"},
    {"14", 1, 0, "14+", "14-", ".", nullptr, "3"},
    {"0.5", 1, 0, "0.5+", "0.5-", ".", nullptr, "3"},
    {"Error", 1, 1, nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The text after entering `key`, or nothing when the key is refused.
std::optional<std::string> After(const SelectRow& row, char key) {
  const char* after = nullptr;
  switch (key) {
    case '+':
    case '*':
    case '/':
      if (row.plus == nullptr) return std::nullopt;
      // The row holds the outcome for + only, so its last character is swapped for the key: "7+"
      // and '*' give "7*".
      return std::string(row.plus, strlen(row.plus) - 1) + key;
    // The minus key is '_' in symbols but puts '-' in the text.
    case '_': after = row.minus; break;
    case '.': after = row.point; break;
    case '=': after = row.equals; break;
    default: after = row.three; break;
  }
  if (after == nullptr) return std::nullopt;
  return std::string(after);
}

TEST_F(KeysTest, SelectActsOrRefusesByTheTextBefore) {
  for (const SelectRow& row : kSelectTable) {
    for (char key : std::string("+*/_.=3")) {
      SCOPED_TRACE(std::string("text \"") + row.text + "\", key " + key);
      const std::optional<std::string> after = After(row, key);
      // One test body covers all 77 pairs of row and key, so the state must be reset here, before
      // the row's text goes in.
      Reset();
      SetText(row.text, row.clear, row.err);
      // A code other than Select keeps the press from counting as held and lets the next check see
      // last_button change.
      last_button = kRight;
      Highlight(key);
      Press(kSelect);

      // Select is remembered even when the key is refused, whereas an arrow at the edge is not.
      EXPECT_EQ(last_button, kSelect);
      if (!after) {
        EXPECT_STREQ(calc_string, row.text);
        EXPECT_EQ(clear_on_next_number, row.clear);
        EXPECT_EQ(error, row.err);
        EXPECT_EQ(fake_calls, kNothingDrawn);
      } else {
        EXPECT_EQ(calc_string, *after);
        EXPECT_EQ(clear_on_next_number, key == '=' ? 1 : 0);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(fake_calls, kExpressionDrawn);
      }
    }
  }
}

// The held check compares with the last code alone, not with the set of keys that are down.
// Pressing the other Select code therefore acts, and also frees the first one to act again without
// a release.
TEST_F(KeysTest, EachSelectCodeActsOncePerPress) {
  SetText("7");
  Highlight('+');
  Press(kSelect2);
  EXPECT_STREQ(calc_string, "7+");
  EXPECT_EQ(last_button, kSelect2);
  Highlight('3');
  Press(kSelect2);  // held: ignored
  EXPECT_STREQ(calc_string, "7+");
  Press(kSelect);  // the other code acts
  EXPECT_STREQ(calc_string, "7+3");
  Press(kSelect2);
  EXPECT_STREQ(calc_string, "7+33");
  EXPECT_EQ(fake_calls, kExpressionDrawn + kExpressionDrawn + kExpressionDrawn);
}

TEST_F(KeysTest, FailedEvaluationBlocksSelectUntilCleared) {
  SetText("1+5/0");
  Enter('=');
  EXPECT_STREQ(calc_string, "Error");
  EXPECT_EQ(error, 1);
  EXPECT_EQ(clear_on_next_number, 1);
  fake_calls.clear();

  Highlight('3');
  Press(kSelect);
  EXPECT_STREQ(calc_string, "Error");
  EXPECT_EQ(last_button, kSelect);
  EXPECT_EQ(fake_calls, kNothingDrawn);
  Release(kSelect);

  Tap(kClear);
  EXPECT_STREQ(calc_string, "");
  EXPECT_EQ(error, 0);
  EXPECT_EQ(clear_on_next_number, 0);
  Enter('3');
  EXPECT_STREQ(calc_string, "3");
}

TEST_F(KeysTest, ArrowHeldMovesOnceAndReleasedMovesAgain) {
  Press(kRight);
  Press(kRight);
  EXPECT_EQ(cursor_pos_x, 2);
  EXPECT_EQ(fake_calls, kKeypadDrawn);
  Release(kRight);
  // From column 0 two separate presses reach 2; if releases did not clear last_button, the
  // highlight would stay at 0.
  cursor_pos_x = 0;
  Press(kRight);
  Release(kRight);
  Press(kRight);
  EXPECT_EQ(cursor_pos_x, 2);
}

// Each press overwrites last_button, so the arrow before it no longer counts as held; the columns
// go 1, 2, 1, 2.
TEST_F(KeysTest, AlternatingArrowsActWithoutRelease) {
  const int32_t keys[] = {kRight, kLeft, kRight};
  const int32_t columns[] = {2, 1, 2};
  for (int i = 0; i < 3; i++) {
    Press(keys[i]);
    EXPECT_EQ(cursor_pos_x, columns[i]);
    EXPECT_EQ(last_button, keys[i]);
  }
  EXPECT_EQ(fake_calls, kKeypadDrawn + kKeypadDrawn + kKeypadDrawn);
}

struct Arrow {
  int32_t code;
  int32_t x, y;          // highlight before
  int32_t to_x, to_y;    // highlight after; the same when at the edge
};

class ArrowCase : public KeysTest, public ::testing::WithParamInterface<Arrow> {};

TEST_P(ArrowCase, MovesWithinTheKeypadOnly) {
  const Arrow& a = GetParam();
  cursor_pos_x = a.x;
  cursor_pos_y = a.y;
  // No case here uses this code, so the check below can tell that a refused move leaves
  // last_button untouched.
  last_button = kClear;
  Press(a.code);
  EXPECT_EQ(cursor_pos_x, a.to_x);
  EXPECT_EQ(cursor_pos_y, a.to_y);
  const bool moved = a.x != a.to_x || a.y != a.to_y;
  EXPECT_EQ(last_button, moved ? a.code : kClear);
  EXPECT_EQ(fake_calls, moved ? kKeypadDrawn : kNothingDrawn);
}

// Columns and rows run from 0 to 3; the last four moves start at an edge and do not wrap round.
INSTANTIATE_TEST_SUITE_P(
    KeysTest, ArrowCase,
    ::testing::Values(Arrow{kRight, 1, 1, 2, 1}, Arrow{kLeft, 1, 1, 0, 1},
                      Arrow{kUp, 1, 1, 1, 0}, Arrow{kDown, 1, 1, 1, 2},
                      Arrow{kRight, 2, 0, 3, 0}, Arrow{kDown, 0, 2, 0, 3},
                      Arrow{kRight, 3, 2, 3, 2}, Arrow{kLeft, 0, 2, 0, 2},
                      Arrow{kUp, 2, 0, 2, 0}, Arrow{kDown, 2, 3, 2, 3}));

struct Edit {
  int32_t code;
  const char* text;
  uint8_t clear;
  uint8_t err;
  const char* after;
};

class EditCase : public KeysTest, public ::testing::WithParamInterface<Edit> {};

// Delete and Clear draw and are remembered even when the text is already empty, whereas a refused
// Select draws nothing.
TEST_P(EditCase, EditsTheTextAndLeavesTyping) {
  const Edit& e = GetParam();
  SetText(e.text, e.clear, e.err);
  Press(e.code);
  EXPECT_STREQ(calc_string, e.after);
  EXPECT_EQ(clear_on_next_number, 0);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(last_button, e.code);
  EXPECT_EQ(fake_calls, kExpressionDrawn);
}

// Delete takes one character while typing but the whole of a finished result: "123" becomes "12",
// while "14" with clear set becomes empty.
INSTANTIATE_TEST_SUITE_P(
    KeysTest, EditCase,
    ::testing::Values(Edit{kDelete, "123", 0, 0, "12"}, Edit{kDelete2, "1+", 0, 0, "1"},
                      Edit{kDelete, "14", 1, 0, ""}, Edit{kDelete2, "-0.3333333", 1, 0, ""},
                      Edit{kDelete, "Error", 1, 1, ""}, Edit{kDelete, "", 0, 0, ""},
                      Edit{kClear, "123", 0, 0, ""}, Edit{kClear, "14", 1, 0, ""},
                      Edit{kClear, "Error", 1, 1, ""}, Edit{kClear, "", 0, 0, ""}));

TEST_F(KeysTest, HeldDeleteAndClearActOnce) {
  SetText("123");
  Press(kDelete);
  Press(kDelete);
  EXPECT_STREQ(calc_string, "12");
  Press(kDelete2);
  EXPECT_STREQ(calc_string, "1");
  Press(kClear);
  Press(kClear);
  EXPECT_STREQ(calc_string, "");
  EXPECT_EQ(fake_calls, kExpressionDrawn + kExpressionDrawn + kExpressionDrawn);
}

// The limit is one above what "=" accepts: 1009 characters take one more digit, and at 1010 all
// keys are refused, "=" included. Deleting that digit makes "=" work again.
TEST_F(KeysTest, TextStopsGrowingAtTenTenCharacters) {
  const std::string longest = Ones(505);  // 1009 characters
  ASSERT_EQ(longest.size(), 1009u);
  SetText(longest);
  Enter('3');
  ASSERT_EQ(strlen(calc_string), 1010u);
  const std::string full = calc_string;
  fake_calls.clear();
  // Enter releases Select each time, so a refusal here comes from the length and not from the held
  // check.
  for (char key : symbols) {
    SCOPED_TRACE(key);
    Enter(key);
    EXPECT_EQ(calc_string, full);
  }
  EXPECT_EQ(fake_calls, kNothingDrawn);

  Tap(kDelete);
  EXPECT_EQ(calc_string, longest);
  Enter('=');
  EXPECT_STREQ(calc_string, "505");
  EXPECT_EQ(clear_on_next_number, 1);
}

TEST_F(KeysTest, LcdToggleSwitchesOncePerPressAndDrawsNothing) {
  SetText("12");
  Press(kLcd);
  EXPECT_EQ(display_on, 0);
  // Held: a second toggle would switch the LCD back on and log an E.
  Press(kLcd);
  EXPECT_EQ(display_on, 0);
  EXPECT_EQ(last_button, kLcd);
  EXPECT_EQ(fake_calls, "D");
  Release(kLcd);

  Press(kRight);  // keys act and draw while the LCD is dark
  EXPECT_EQ(fake_calls, "D" + kKeypadDrawn);
  Press(kLcd);
  EXPECT_EQ(display_on, 1);
  EXPECT_EQ(fake_calls, "D" + kKeypadDrawn + "E");
  EXPECT_STREQ(calc_string, "12");
  EXPECT_EQ(cursor_pos_x, 2);
  EXPECT_EQ(cursor_pos_y, 1);
}

class ReleaseCase : public KeysTest, public ::testing::WithParamInterface<int32_t> {};

// Releases are not filtered by code as presses are: unknown numbers, 0 and -3 clear last_button
// too, and so does releasing a key other than the one last pressed.
TEST_P(ReleaseCase, AnyReleaseForgetsTheLastKeyAndDrawsNothing) {
  SetText("7");
  last_button = kSelect;
  Release(GetParam());
  EXPECT_EQ(last_button, 0);
  EXPECT_STREQ(calc_string, "7");
  EXPECT_EQ(display_on, 1);
  EXPECT_EQ(fake_calls, kNothingDrawn);
}

INSTANTIATE_TEST_SUITE_P(KeysTest, ReleaseCase,
                         ::testing::Values(kLcd, kClear, kDelete, kSelect, kRight, kExit, 99,
                                           0, -3));

struct Ignored {
  int32_t code;
  int32_t state;
};

class IgnoredCase : public KeysTest, public ::testing::WithParamInterface<Ignored> {};

TEST_P(IgnoredCase, ChangesNothingAndDrawsNothing) {
  SetText("7");
  Highlight('3');
  // Differs from the code in each case, so the held check cannot be what ignores the event.
  last_button = kDelete;
  EXPECT_EQ(ProcessButtonEvent(GetParam().code, GetParam().state), 0);
  EXPECT_STREQ(calc_string, "7");
  EXPECT_EQ(cursor_pos_x, 2);
  EXPECT_EQ(cursor_pos_y, 2);
  EXPECT_EQ(last_button, kDelete);
  EXPECT_EQ(display_on, 1);
  EXPECT_EQ(doExit, 0);
  EXPECT_EQ(fake_calls, kNothingDrawn);
}

// States other than 0 and 1 are ignored even for working keys; the rows with state 1 use codes
// that do nothing on a press, the exit key among them.
INSTANTIATE_TEST_SUITE_P(
    KeysTest, IgnoredCase,
    ::testing::Values(Ignored{kRight, 2}, Ignored{kSelect, 2}, Ignored{kLcd, 2},
                      Ignored{kClear, -1}, Ignored{kSelect, 3}, Ignored{kExit, 1},
                      Ignored{2, 1}, Ignored{99, 1}));

}  // namespace
