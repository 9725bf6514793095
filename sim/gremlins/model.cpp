/*
 * Predicts what one record must do to the calculator, given the snapshot before it. model starts
 * from "refused, nothing changed" and each accepted key overwrites the fields it affects. The new
 * text is described as an Edit, which text_matches then checks against the two snapshots. For an
 * evaluation the edit says only that one took place; its text and error are judged elsewhere.
 */
#include "sim/gremlins/model.h"

#include <cstring>

#include "sim/script/keys.h"

namespace sim::gremlins {
namespace {

// The keypad as the checks expect it, kept apart from the application's own table.
constexpr char kKeypad[] = "789/456*123+.0=_";
// A key is taken at length 1009 at most, so one appended character gives 1010, the limit of
// typed_form.
constexpr int kMaxLengthForKey = 1009;

// For keys other than select: leaves edit alone, so a caller may set it before or after.
void act(Expected* e, std::int32_t code, std::uint64_t draws) {
  e->last_button = code;
  e->draws = draws;
  e->refused = false;
}

// Does not set last_button, since model_select has already recorded the key.
void enter(Expected* e, Edit edit, char c) {
  e->edit = edit;
  e->character = c;
  e->clear_on_next_number = 0;
  e->draws = 1;
  e->refused = false;
}

// The highlighted key entered: recorded in last_button even when refused.
void model_select(const Snapshot& before, std::int32_t code, Expected* e) {
  e->last_button = code;
  // A full text or a shown "Error" refuses the whole keypad, "=" included; refused stays true
  // although last_button has changed.
  if (before.length > kMaxLengthForKey || before.error) return;
  if (before.cursor_x < 0 || before.cursor_x > 3 || before.cursor_y < 0 || before.cursor_y > 3) {
    return;
  }
  // Rows of four: cursor [1,1] gives index 5, the key '5', and [3,3] gives 15, the minus key '_'.
  const char key = kKeypad[before.cursor_y * 4 + before.cursor_x];
  const int n = before.length;
  const char* text = before.text;
  const char last = n > 0 ? text[n - 1] : 0;
  const bool ends_ok = n > 0 && last != '.' && !is_operator(last);
  const bool prev_ok = n >= 2 && text[n - 2] != '.' && !is_operator(text[n - 2]);
  bool point_ok = true;
  // Only the number being typed matters: "1.5" refuses a second point, while in "1.5+2" the scan
  // stops at '+' and allows one.
  for (int i = n - 1; i >= 0; --i) {
    if (is_operator(text[i])) break;
    if (text[i] == '.') {
      point_ok = false;
      break;
    }
  }
  const bool clear = before.clear_on_next_number != 0;
  if (key == '+' || key == '*' || key == '/') {
    // An operator is appended even to a shown result, which continues the calculation: "12"
    // becomes "12+". Digits and the point replace the result instead.
    if (ends_ok) enter(e, Edit::Append, key);
  } else if (key == '_') {
    // Minus may also follow one operator, as a sign: "5*" becomes "5*-", but a further minus is
    // refused because '*' comes before the last character. "5." refuses it, and an empty text
    // takes it.
    if (((ends_ok || prev_ok) && last != '.') || n == 0) enter(e, Edit::Append, '-');
  } else if (key == '=') {
    // A shown result is not evaluated again.
    if (ends_ok && !clear) {
      e->edit = Edit::Evaluated;
      e->clear_on_next_number = 1;
      e->draws = 1;
      e->refused = false;
    }
  } else if (key == '.') {
    if (point_ok || clear) enter(e, clear ? Edit::Replace : Edit::Append, '.');
  } else {
    enter(e, clear ? Edit::Replace : Edit::Append, key);
  }
}

// Clear, and the two delete keys: empty the text or drop its last character.
void model_delete(const Snapshot& before, std::int32_t code, Expected* e) {
  // The delete keys empty a result or "Error" whole, but take one character from a typed text. On
  // an empty text the edit stays Same, yet the key still counts as acting and draws once.
  if (code == kEMButtonClear ||
      (before.length > 0 && (before.clear_on_next_number || before.error))) {
    e->edit = Edit::Empty;
  } else if (before.length > 0) {
    e->edit = Edit::DropLast;
  }
  e->clear_on_next_number = 0;
  e->error = 0;
  act(e, code, 1);
}

}  // namespace

bool is_operator(char c) { return c == '+' || c == '-' || c == '*' || c == '/'; }

// Checks characters and length, not grammar: an empty text and "+.*" both pass.
bool typed_form(const char* text, int length) {
  if (length > kMaxTypedLength) return false;
  for (int i = 0; i < length; ++i) {
    const char c = text[i];
    if (!((c >= '0' && c <= '9') || c == '.' || is_operator(c))) return false;
  }
  return true;
}

Expected model(const Snapshot& before, const EMEventRecord& record) {
  // Fills the first six members in declaration order; the rest keep their defaults, which mean a
  // refused record.
  Expected e{before.cursor_x,             before.cursor_y, before.last_button,
             before.clear_on_next_number, before.error,    before.display_on};
  if (record.eventType != kEMEventButton || (record.buttonState != 0 && record.buttonState != 1))
    return e;
  const std::int32_t code = record.buttonId;
  // The button's code is not looked at: any release clears last_button, without a draw.
  if (record.buttonState == 0) {
    e.last_button = 0;
    e.refused = false;
    return e;
  }
  // A held key acts once; the same code is ignored until a release or another accepted key changes
  // last_button.
  if (!key_acts(code) || code == before.last_button) return e;
  switch (code) {
    case kEMButtonLcd:
      e.display_on = before.display_on ? 0 : 1;
      act(&e, code, 0);
      break;
    // At the edge an arrow is refused and, unlike select, leaves last_button as it was.
    case kEMButtonUp: if (before.cursor_y > 0) { --e.cursor_y; act(&e, code, 1); } break;
    case kEMButtonLeft: if (before.cursor_x > 0) { --e.cursor_x; act(&e, code, 1); } break;
    case kEMButtonRight: if (before.cursor_x <= 2) { ++e.cursor_x; act(&e, code, 1); } break;
    case kEMButtonDown: if (before.cursor_y <= 2) { ++e.cursor_y; act(&e, code, 1); } break;
    case kEMButtonClear:
    case kEMButtonDelete:
    case kEMButtonSoftDelete:
      model_delete(before, code, &e);
      break;
    default:
      model_select(before, code, &e);
      break;
  }
  return e;
}

bool text_matches(const Snapshot& before, const Snapshot& after, const Expected& e) {
  const auto same_start = [&](int length) {
    return std::memcmp(after.text, before.text, static_cast<std::size_t>(length)) == 0;
  };
  switch (e.edit) {
    case Edit::Same:
      // Lengths are compared first, so the bytes are compared only over a length both texts have.
      return after.length == before.length && same_start(after.length);
    case Edit::Empty:
      return after.length == 0;
    case Edit::DropLast:
      return after.length == before.length - 1 && same_start(after.length);
    case Edit::Append:
      return after.length == before.length + 1 && same_start(before.length) &&
             after.text[before.length] == e.character;
    case Edit::Replace:
      return after.length == 1 && after.text[0] == e.character;
    case Edit::Evaluated:
      return true;  // judged against the reference
  }
  return false;
}

}  // namespace sim::gremlins
