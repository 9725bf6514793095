/*
 * Turns button presses into cursor moves on a 4 by 4 key grid and into edits of calc_string.
 * ProcessButtonEvent judges the end of the current text, passes the press to Move, Select_key or a
 * clearing key, then redraws the expression, the keypad or neither. The select button types the
 * symbol under the cursor, and on "=" Equal_function evaluates the text. last_button remembers the
 * held key so that repeated presses do nothing until a release, and clear_on_next_number marks a
 * text that is a shown result.
 */
#include <string.h>

#include "core/calc.h"
#include "platform/em.h"
#include "platform/gmn.h"
#include "platform/lm.h"
#include "screen/screen.h"

namespace {

constexpr int32_t kReleased = 0;
constexpr int32_t kPressed = 1;

constexpr int32_t kLcdToggleKey = kEMButtonLcd;
constexpr int32_t kClearKey = kEMButtonClear;
constexpr int32_t kDeleteKey = kEMButtonDelete;
constexpr int32_t kDeleteKey2 = kEMButtonSoftDelete;
constexpr int32_t kSelectKey = kEMButtonSelect;
constexpr int32_t kSelectKey2 = kEMButtonSoftSelect;
constexpr int32_t kUpKey = kEMButtonUp;
constexpr int32_t kLeftKey = kEMButtonLeft;
constexpr int32_t kRightKey = kEMButtonRight;
constexpr int32_t kDownKey = kEMButtonDown;

constexpr int32_t kLastColumn = 3;
constexpr int32_t kLastRow = 3;

bool Is_operator(char c) { return c == '+' || c == '-' || c == '*' || c == '/'; }
bool Is_point_or_operator(char c) { return c == '.' || Is_operator(c); }

// Checks no bounds itself: Select_key turns away a text over its limit first. `length` must be the
// text's current strlen.
void Append_char(size_t length, char c) {
  calc_string[length] = c;
  calc_string[length + 1] = '\0';
}

void Set_char(char c) {
  calc_string[0] = c;
  calc_string[1] = '\0';
}

bool Move(int32_t& position, int32_t step, int32_t last) {
  const int32_t target = position + step;
  if (target < 0 || target > last) return false;
  position = target;
  return true;
}

// Returns whether the text changed (or the evaluation ran).
bool Select_key(int32_t buttonId, bool ends_ok, bool prev_ok, char last_char, bool point_ok) {
  last_button = buttonId;  // recorded even when the key is refused
  // Move keeps both positions within 0 to 3, so the index stays inside the 16 symbols; the
  // starting cursor (1, 1) gives 5, the key '5'.
  const char entered = symbols[cursor_pos_y * 4 + cursor_pos_x];
  const size_t length = strlen(calc_string);
  if (length > static_cast<size_t>(kMaxTypedBeforeKey) || error != 0) return false;

  switch (entered) {
    case '+':
    case '*':
    case '/':
      if (!ends_ok) return false;
      Append_char(length, entered);
      // Clearing the flag keeps a shown result as the left operand: "12" becomes "12+" and the
      // next digit extends it.
      clear_on_next_number = 0;
      return true;
    case '_':
      // A minus may also be a sign after one operator: "5*" becomes "5*-", but then the character
      // before the last is '*' and another minus is refused. "5." is refused for its point.
      if (!(((ends_ok || prev_ok) && last_char != '.') || length == 0)) return false;
      Append_char(length, '-');
      clear_on_next_number = 0;
      return true;
    case '=':
      if (!ends_ok || clear_on_next_number != 0) return false;
      Equal_function();
      return true;
    case '.':
      // A shown result such as "0.5" does not block the point, which will replace it.
      if (!point_ok && clear_on_next_number != 1) return false;
      break;
    default:  // a digit
      break;
  }
  // A digit or "." replaces a shown result and extends a typed expression.
  if (clear_on_next_number == 1) {
    Set_char(entered);
  } else {
    Append_char(length, entered);
  }
  clear_on_next_number = 0;
  return true;
}

}  // namespace

int ProcessButtonEvent(int32_t buttonId, int32_t buttonState) {
  if (buttonState == kReleased) {
    // The button is not compared, so releasing one key also re-arms another.
    last_button = 0;
    return 0;
  }
  if (buttonState != kPressed) return 0;

  if (buttonId == kLcdToggleKey && last_button != kLcdToggleKey) {
    if (display_on == 1) {
      LMDisableLCDController();
      display_on = 0;
    } else {
      LMEnableLCDController();
      display_on = 1;
    }
    // Now equal to buttonId, so the switch below is skipped for this key.
    last_button = kLcdToggleKey;
  }

  const size_t length = strlen(calc_string);
  const bool ends_ok = length > 0 && !Is_point_or_operator(calc_string[length - 1]);
  const bool prev_ok = length >= 2 && !Is_point_or_operator(calc_string[length - 2]);
  const char last_char = length > 0 ? calc_string[length - 1] : '\0';
  bool point_ok = true;  // no "." after the last operator
  // Each operator starts a new number: "1.5" leaves point_ok false, "1.5+2" leaves it true.
  for (size_t i = 0; i < length; i++) {
    if (calc_string[i] == '.') point_ok = false;
    if (Is_operator(calc_string[i])) point_ok = true;
  }

  bool redraw_expression = false;
  bool redraw_keypad = false;
  if (last_button != buttonId) {
    switch (buttonId) {
      // At the edge an arrow does nothing, not even record itself.
      case kRightKey:
        redraw_keypad = Move(cursor_pos_x, 1, kLastColumn);
        break;
      case kLeftKey:
        redraw_keypad = Move(cursor_pos_x, -1, kLastColumn);
        break;
      case kUpKey:
        redraw_keypad = Move(cursor_pos_y, -1, kLastRow);
        break;
      case kDownKey:
        redraw_keypad = Move(cursor_pos_y, 1, kLastRow);
        break;
      case kDeleteKey:
      case kDeleteKey2:
        if (length > 0) {
          // A result or "Error" is removed whole, not one character at a time.
          if (clear_on_next_number == 1 || error == 1) {
            calc_string[0] = '\0';
          } else {
            calc_string[length - 1] = '\0';
          }
        }
        redraw_expression = true;
        last_button = buttonId;
        clear_on_next_number = 0;
        error = 0;
        break;
      case kClearKey:
        calc_string[0] = '\0';
        redraw_expression = true;
        last_button = buttonId;
        clear_on_next_number = 0;
        error = 0;
        break;
      case kSelectKey:
      case kSelectKey2:
        redraw_expression = Select_key(buttonId, ends_ok, prev_ok, last_char, point_ok);
        break;
      default:
        break;
    }
    if (redraw_keypad) last_button = buttonId;
  }

  if (redraw_expression) Update_calc_numbers();
  if (redraw_keypad) Update_display();
  if (redraw_expression || redraw_keypad) GMNUpdateDisplayPort();
  return 0;
}
