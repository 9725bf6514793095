/*
 * Drives the calculator with reproducible pseudo-random events and checks its state after each one
 * against a second model of the key handler. A GremlinStream makes the events from a seed,
 * run_checked posts them to a Session, and the Session's release hook hands each record to a
 * Checker, which compares the states before and after it. The first violation ends the run.
 * run_gremlins then regenerates the events from the seed, shrink_run cuts them down by running
 * shorter lists, and what remains is printed as a script. The events must depend on the seed
 * alone, or the regenerated list would differ from the run.
 */
#include "sim/gremlins.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

#include "core/calc.h"
#include "host/devices.h"
#include "host/display.h"
#include "sim/gremlins_run.h"
#include "sim/reference_eval.h"
#include "sim/script.h"
#include "sim/session.h"

namespace sim {
namespace {

// The keypad as the checks expect it, kept apart from the application's own table.
constexpr char kKeypad[] = "789/456*123+.0=_";
constexpr int kMaxTypedLength = 1010;
// One below the limit, because a key adds one character: a text of 1009 may still become 1010, but
// at 1010 the select keys are refused, "=" included.
constexpr int kMaxLengthForKey = 1009;

constexpr const char* kNulInvariant = "calc_string is NUL-terminated inside its 1020 bytes";
constexpr const char* kFlagsInvariant =
    "the flags hold 0 or 1, and doExit is 1 only after the exit key";
constexpr const char* kErrorInvariant =
    "the text is \"Error\" exactly when error is 1, and then clear_on_next_number is 1";
constexpr const char* kResultInvariant = "a shown result has the result form";
constexpr const char* kTypedInvariant =
    "a typed text has at most 1010 characters of 0-9 . + - * /";
constexpr const char* kCursorInvariant = "the cursor lies in 0..3";
constexpr const char* kLastButtonInvariant = "last_button is 0 or a code that acts";
constexpr const char* kLcdInvariant = "the LCD controller is on exactly when display_on is 1";
constexpr const char* kRefusedInvariant = "a refused key changes nothing and draws nothing";
constexpr const char* kEffectInvariant = "a key that acts has its effect and draws once";
constexpr const char* kEvaluationInvariant = "an evaluation agrees with the reference evaluator";
constexpr const char* kRunInvariant = "the application runs until the exit key ends it";

// The exit key, 24, is left out on purpose: pressing it must leave last_button and everything else
// in Model as it was, and Checker::check tests doExit separately.
bool Acting_code(std::int32_t code) {
  switch (code) {
    case 1: case 8: case 9: case 10: case 11: case 18: case 19: case 20: case 21: case 23:
      return true;
    default:
      return false;
  }
}

bool Is_operator(char c) { return c == '+' || c == '-' || c == '*' || c == '/'; }

// Checks characters and length only, not whether the expression makes sense; an empty text passes.
bool Typed_form(const char* text, int length) {
  if (length > kMaxTypedLength) return false;
  for (int i = 0; i < length; ++i) {
    const char c = text[i];
    if (!((c >= '0' && c <= '9') || c == '.' || Is_operator(c))) return false;
  }
  return true;
}

// The calculator as one released record left it.
struct State {
  char text[kCalcStringSize];
  int length;
  std::int32_t x, y, last_button;
  std::uint8_t clear, error, exit, display_on;
  bool lcd;
  std::uint64_t updates;
};

// False when calc_string holds no NUL; the text is then not copied.
bool Read_state(State* state) {
  // The search is bounded by the array, so a lost NUL cannot lead the read past its end. The other
  // fields are filled in either way.
  const void* nul = std::memchr(calc_string, '\0', sizeof calc_string);
  state->x = cursor_pos_x;
  state->y = cursor_pos_y;
  state->last_button = last_button;
  state->clear = clear_on_next_number;
  state->error = error;
  state->exit = doExit;
  state->display_on = display_on;
  state->lcd = host::lcd::enabled();
  state->updates = host::display::update_count();
  if (nul == nullptr) {
    state->length = 0;
    state->text[0] = '\0';
    return false;
  }
  state->length = static_cast<int>(static_cast<const char*>(nul) - calc_string);
  std::memcpy(state->text, calc_string, static_cast<std::size_t>(state->length) + 1);
  return true;
}

// Same also covers a key that acts without altering the text, such as 9 on an empty text.
// Evaluated leaves the new text open, since only the reference can judge it.
enum class Edit { Same, Empty, DropLast, Append, Replace, Evaluated };

// What the key handler must make of one record, from the state before it.
struct Expected {
  std::int32_t x, y, last_button;
  std::uint8_t clear, error, display_on;
  Edit edit = Edit::Same;
  char character = 0;
  std::uint64_t draws = 0;
  bool refused = true;
};

// Starts from a copy of the old state marked as refused, and changes only what the record should
// change; an early return therefore means that nothing happens. It uses the state before the
// record alone, never the application's result, so that the two stay independent.
Expected Model(const State& before, const EMEventRecord& record) {
  Expected e{before.x, before.y, before.last_button, before.clear, before.error,
             before.display_on};
  if (record.eventType != kEMEventButton || (record.buttonState != 0 && record.buttonState != 1))
    return e;
  const std::int32_t code = record.buttonId;
  if (record.buttonState == 0) {
    // A release clears last_button whatever its code, even one that was never pressed.
    e.last_button = 0;
    e.refused = false;
    return e;
  }
  // A second press of the recorded key is ignored until a release or another acting key comes
  // between: 20, 20 moves the cursor once, while 20, release, 20 moves it twice.
  if (!Acting_code(code) || code == before.last_button) return e;
  // Marks the key as accepted. An arrow at the edge never gets here, so it leaves last_button
  // alone and the same arrow is not taken for a repeat later.
  auto act = [&](std::uint64_t draws) {
    e.last_button = code;
    e.draws = draws;
    e.refused = false;
  };
  switch (code) {
    case 1:
      e.display_on = before.display_on ? 0 : 1;
      act(0);
      return e;
    case 18: if (before.y > 0) { --e.y; act(1); } return e;
    case 19: if (before.x > 0) { --e.x; act(1); } return e;
    case 20: if (before.x <= 2) { ++e.x; act(1); } return e;
    case 21: if (before.y <= 2) { ++e.y; act(1); } return e;
    case 8:
    case 9:
    case 10:
      // Key 8 empties the text in every case. Keys 9 and 10 drop one character from a typed text
      // but remove a shown result or "Error" whole. On an empty text they change no character, yet
      // still clear both flags and draw once.
      if (code == 8 || (before.length > 0 && (before.clear || before.error))) {
        e.edit = Edit::Empty;
      } else if (before.length > 0) {
        e.edit = Edit::DropLast;
      }
      e.clear = 0;
      e.error = 0;
      act(1);
      return e;
    default:
      break;
  }
  // Select: recorded even when refused.
  e.last_button = code;
  // "Error" locks the select keys until 8, 9 or 10 clears it. The return keeps refused set, but
  // with last_button already changed.
  if (before.length > kMaxLengthForKey || before.error) return e;
  if (before.x < 0 || before.x > 3 || before.y < 0 || before.y > 3) return e;
  // Four keys to a row: the cursor at x 3, y 1 gives index 7, the "*". The range test above keeps
  // the index within 0..15.
  const char key = kKeypad[before.y * 4 + before.x];
  const int n = before.length;
  const char last = n > 0 ? before.text[n - 1] : 0;
  const bool ends_ok = n > 0 && last != '.' && !Is_operator(last);
  // Tells whether the text has a digit just before its last character, which is what lets a minus
  // sign follow an operator.
  const bool prev_ok = n >= 2 && before.text[n - 2] != '.' && !Is_operator(before.text[n - 2]);
  bool point_ok = true;
  // Looks back through the last number only, stopping at the nearest operator: "1.5" refuses
  // another point, while "1.5+2" accepts one.
  for (int i = n - 1; i >= 0; --i) {
    if (Is_operator(before.text[i])) break;
    if (before.text[i] == '.') {
      point_ok = false;
      break;
    }
  }
  // Common to every key that puts a character in. Clearing the clear flag turns a shown result
  // into typed text, so an operator after the result 12 gives "12+" and typing goes on from there.
  auto enter = [&](Edit edit, char c) {
    e.edit = edit;
    e.character = c;
    e.clear = 0;
    e.draws = 1;
    e.refused = false;
  };
  if (key == '+' || key == '*' || key == '/') {
    if (ends_ok) enter(Edit::Append, key);
  } else if (key == '_') {
    // A minus may start a text, follow a digit, or follow one operator as a sign: "5*" becomes
    // "5*-", but "5*-" takes no further minus and "5." takes none.
    if (((ends_ok || prev_ok) && last != '.') || n == 0) enter(Edit::Append, '-');
  } else if (key == '=') {
    // Pressed again on a shown result, "=" is refused, because clear is still 1. An accepted one
    // sets clear whether the evaluation succeeds or gives "Error".
    if (ends_ok && before.clear == 0) {
      e.edit = Edit::Evaluated;
      e.clear = 1;
      e.draws = 1;
      e.refused = false;
    }
  } else if (key == '.') {
    // A shown result is replaced by the point, so a point already in that result does not count
    // against it.
    if (point_ok || before.clear) enter(before.clear ? Edit::Replace : Edit::Append, '.');
  } else {
    enter(before.clear ? Edit::Replace : Edit::Append, key);
  }
  return e;
}

// Compares by length first, so each memcmp stays within both texts. DropLast cannot meet a length
// of 0, as Model chooses it only for a text that is not empty.
bool Text_matches(const State& before, const State& after, const Expected& e) {
  switch (e.edit) {
    case Edit::Same:
      return after.length == before.length &&
             std::memcmp(after.text, before.text, static_cast<std::size_t>(after.length)) == 0;
    case Edit::Empty:
      return after.length == 0;
    case Edit::DropLast:
      return after.length == before.length - 1 &&
             std::memcmp(after.text, before.text, static_cast<std::size_t>(after.length)) == 0;
    case Edit::Append:
      return after.length == before.length + 1 &&
             std::memcmp(after.text, before.text, static_cast<std::size_t>(before.length)) == 0 &&
             after.text[before.length] == e.character;
    case Edit::Replace:
      return after.length == 1 && after.text[0] == e.character;
    case Edit::Evaluated:
      return true;  // judged against the reference
  }
  return false;
}

// A text for messages: quoted, long ones shown by their two ends.
std::string Quote(const char* text, int length) {
  std::string quoted = "\"";
  // Past 60 characters the two 24-character ends cannot overlap.
  if (length <= 60) {
    quoted.append(text, static_cast<std::size_t>(length));
  } else {
    quoted.append(text, 24);
    quoted += "...(" + std::to_string(length) + " characters)...";
    quoted.append(text + length - 24, 24);
  }
  return quoted + "\"";
}

std::string Describe_record(const EMEventRecord& r) {
  char text[96];
  if (r.eventType == kEMEventButton && (r.buttonState == 0 || r.buttonState == 1)) {
    const char* name = key_name(r.buttonId);
    // The temporary string made by to_string lives until snprintf returns, so its c_str stays
    // valid for the call.
    std::snprintf(text, sizeof text, "%s %s%s", r.buttonState ? "press" : "release",
                  name ? name : "", name ? "" : std::to_string(r.buttonId).c_str());
  } else {
    std::snprintf(text, sizeof text, "raw %d %d %d", r.eventType, r.buttonState, r.buttonId);
  }
  return text;
}

std::string Describe_state(const State& s) {
  char text[160];
  std::snprintf(text, sizeof text,
                " cursor [%d,%d] last_button %d clear_on_next_number %d error %d display_on %d"
                " lcd %s updates %llu",
                s.x, s.y, s.last_button, s.clear, s.error, s.display_on, s.lcd ? "on" : "off",
                static_cast<unsigned long long>(s.updates));
  // The text is joined outside the fixed buffer, which holds only the short numeric fields.
  return "text " + Quote(s.text, s.length) + text;
}

// Holds two states and swaps their roles after each record, so the state found after one record is
// the state before the next without copying. It writes its findings straight into the caller's
// GremlinRun, which must outlive it.
class Checker {
 public:
  Checker(const GremlinFault& fault, GremlinRun* run) : fault_(fault), run_(run) {}

  // While the application waits with nothing queued.
  void baseline() {
    if (!Read_state(&states_[current_])) fail(kNulInvariant, "at the start");
  }

  // On the application's thread, after each released record.
  void on_release(const EMEventRecord& record) {
    if (violated_.load(std::memory_order_relaxed)) return;
    // The fault runs before the state is read, so whatever it alters is seen by the check of this
    // same record.
    if (fault_) fault_(record, records_++);
    check(record);
    // Only records that pass are counted, which makes events the zero-based index of a failing
    // record: after five good records the sixth fails with failing_index 5.
    if (!violated_.load(std::memory_order_relaxed)) ++run_->events;
    current_ ^= 1;
  }

  bool violated() const { return violated_.load(std::memory_order_relaxed); }

  // Keeps the first violation; later calls do nothing, so run_checked may report an early end
  // without overwriting the cause.
  void fail(const char* invariant, const std::string& detail) {
    if (violated()) return;
    run_->invariant = invariant;
    run_->violation = std::string(invariant) + ": " + detail;
    run_->failing_index = run_->events;
    run_->violated = true;
    violated_.store(true, std::memory_order_relaxed);
  }

 private:
  // Tests the rules that hold in any state first, then the change from one state to the next. The
  // order decides which invariant is named, and shrink_run matches on that name, so moving a test
  // can change what a shrunk script shows.
  void check(const EMEventRecord& record) {
    const State& before = states_[current_];
    State& after = states_[current_ ^ 1];
    // Messages are built only for a violation: the checks stay cheap per event.
    auto event = [&record] { return "after " + Describe_record(record); };
    if (!Read_state(&after)) return fail(kNulInvariant, event());
    const bool exit_press = record.eventType == kEMEventButton && record.buttonState == 1 &&
                            record.buttonId == 24;
    // doExit must be 1 after a press of 24 and 0 after any other record, so it is tied to this
    // record rather than to the earlier state.
    if (after.clear > 1 || after.error > 1 || after.display_on > 1 ||
        after.exit != (exit_press ? 1 : 0))
      return fail(kFlagsInvariant, event() + ": " + Describe_state(after) +
                                       " doExit " + std::to_string(after.exit));
    const bool says_error = std::strcmp(after.text, "Error") == 0;
    if (says_error != (after.error == 1) || (after.error == 1 && after.clear != 1))
      return fail(kErrorInvariant, event() + ": " + Describe_state(after));
    if (after.clear == 1 && after.error == 0 && !is_result_form(after.text))
      return fail(kResultInvariant, event() + ": " + Describe_state(after));
    if (after.clear == 0 && !Typed_form(after.text, after.length))
      return fail(kTypedInvariant, event() + ": " + Describe_state(after));
    if (after.x < 0 || after.x > 3 || after.y < 0 || after.y > 3)
      return fail(kCursorInvariant, event() + ": " + Describe_state(after));
    if (after.last_button != 0 && !Acting_code(after.last_button))
      return fail(kLastButtonInvariant, event() + ": " + Describe_state(after));
    if (after.lcd != (after.display_on == 1))
      return fail(kLcdInvariant, event() + ": " + Describe_state(after));

    const Expected e = Model(before, record);
    // The error flag is left out for an evaluation, since either outcome is possible until
    // judge_evaluation has looked at it. The draw count is compared as a difference because
    // updates is a running total.
    const bool fields_match = after.x == e.x && after.y == e.y &&
                              after.last_button == e.last_button &&
                              after.display_on == e.display_on && after.clear == e.clear &&
                              (e.edit == Edit::Evaluated || after.error == e.error) &&
                              after.updates - before.updates == e.draws;
    if (!fields_match || !Text_matches(before, after, e)) {
      return fail(e.refused ? kRefusedInvariant : kEffectInvariant,
                  event() + " on " + Describe_state(before) + ": found " + Describe_state(after));
    }
    if (e.edit == Edit::Evaluated) {
      ++run_->evaluations;
      if (after.error) ++run_->errors;
      char why[200] = "";
      const Verdict verdict = judge_evaluation(before.text, static_cast<std::size_t>(before.length),
                                               after.text, after.error, why, sizeof why);
      if (verdict == Verdict::Disagrees)
        return fail(kEvaluationInvariant, Quote(before.text, before.length) + " gave " +
                                              Quote(after.text, after.length) + ", " + why);
      // A verdict that is neither Agrees nor Disagrees passes but is not counted, so compared can
      // be lower than evaluations.
      if (verdict == Verdict::Agrees) ++run_->compared;
    }
  }

  GremlinFault fault_;
  GremlinRun* run_;
  // Atomic because the application's thread sets it while the posting loop in run_checked polls
  // it.
  std::atomic<bool> violated_{false};
  State states_[2];
  int current_ = 0;  // states_[current_] is the state before the next record
  std::uint64_t records_ = 0;
};

std::string Event_line(const GremlinEvent& event) {
  if (event.type == kEMEventButton && (event.word8 == 0 || event.word8 == 1)) {
    const char* name = key_name(event.word12);
    return std::string(event.word8 ? "press " : "release ") +
           (name ? std::string(name) : std::to_string(event.word12));
  }
  return "raw " + std::to_string(event.type) + " " + std::to_string(event.word8) + " " +
         std::to_string(event.word12);
}

}  // namespace

GremlinStream::GremlinStream(std::uint64_t seed) : state_(seed) {}

// One step of the SplitMix64 generator: the state advances by a fixed odd constant and a mixed
// copy is returned, so any seed works, 0 included.
std::uint64_t GremlinStream::word() {
  std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// Scales the upper 32 bits to 0..bound-1 by multiplying instead of taking a remainder: an upper
// half of 0x80000000 with bound 100 gives 50. It draws exactly one word per call, and a bound of 0
// gives 0.
std::uint32_t GremlinStream::below(std::uint32_t bound) {
  return static_cast<std::uint32_t>(((word() >> 32) * bound) >> 32);
}

// Gives Mixed 45 %, Formula 35 %, Typing 12 % and Chaos 8 % of the choices, each for 256 to 4096
// events.
void GremlinStream::choose_mode() {
  const std::uint32_t pick = below(100);
  mode_ = pick < 45   ? Mode::Mixed
          : pick < 80 ? Mode::Formula
          : pick < 92 ? Mode::Typing
                      : Mode::Chaos;
  mode_left_ = 256 + below(3841);
}

// Repeats the handler's rules for the cursor and last_button, so that plan_formula_key knows where
// it starts without asking the application. It has to agree with Model: if the two drift apart,
// the walks end on the wrong keys.
void GremlinStream::follow(const GremlinEvent& event) {
  if (event.type != 2 || (event.word8 != 0 && event.word8 != 1)) return;
  const std::int32_t code = event.word12;
  if (event.word8 == 0) {
    last_button_ = 0;
    return;
  }
  if (code == last_button_) return;
  switch (code) {
    case 18: if (cursor_y_ > 0) { --cursor_y_; last_button_ = code; } break;
    case 19: if (cursor_x_ > 0) { --cursor_x_; last_button_ = code; } break;
    case 20: if (cursor_x_ < 3) { ++cursor_x_; last_button_ = code; } break;
    case 21: if (cursor_y_ < 3) { ++cursor_y_; last_button_ = code; } break;
    case 1: case 8: case 9: case 10: case 11: case 23: last_button_ = code; break;
    default: break;
  }
}

void GremlinStream::plan(std::int32_t state, std::int32_t code) {
  plan_[plan_size_++] = {2, state, code};
}

// Walks to a key and enters it, releasing a key first where a press would be ignored.
void GremlinStream::plan_formula_key() {
  plan_size_ = 0;
  plan_at_ = 0;
  const std::uint32_t pick = below(100);
  // The walk is planned on local copies; the members change only in follow, as the planned events
  // are handed out.
  int x = cursor_x_;
  int y = cursor_y_;
  std::int32_t last = last_button_;
  // From x 0 to x 2 this plans press 20, release 20, press 20. The longest plan, three columns and
  // three rows with a first and a last release, has 13 events, and plan_ must have room for them.
  auto step = [&](std::int32_t code) {
    if (last == code) {
      plan(0, code);
      last = 0;
    }
    plan(1, code);
    last = code;
  };
  if (pick < 4) {
    step(8);
  } else if (pick < 8) {
    step(9);
  } else {
    // Digits most, then operators, "=", the point and the minus key.
    static constexpr int kTargets[20] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 13, 2,  // digits
                                         3, 7, 11, 15, 14, 14, 14, 12, 6};
    const int target = kTargets[below(20)];
    const int tx = target % 4;
    const int ty = target / 4;
    while (x < tx) step(20), ++x;
    while (x > tx) step(19), --x;
    while (y < ty) step(21), ++y;
    while (y > ty) step(18), --y;
    step(11);
  }
  // Half the time the last key stays down, so the next plan may have to begin with a release.
  if (below(2)) plan(0, last);
}

namespace {

constexpr std::int32_t kArrows[4] = {18, 19, 20, 21};
// Includes the exit key, so a code from here must not go into a press; it is used for releases,
// odd button states and other event types.
constexpr std::int32_t kKnown[11] = {1, 8, 9, 10, 11, 18, 19, 20, 21, 23, 24};
constexpr std::int32_t kUnknown[16] = {0,  2,   3,   4,   7,       12,      17,   22,
                                       25, 100, 255, -1,  INT32_MIN, INT32_MAX, 256, -24};
constexpr std::int32_t kOddStates[8] = {2, 3, -1, 255, 256, INT32_MIN, INT32_MAX, 0};
constexpr std::uint16_t kOtherTypes[11] = {0, 1, 3, 5, 6, 7, 8, 255, 256, 0x7fff, 0xffff};

}  // namespace

GremlinEvent GremlinStream::press(std::int32_t code) {
  last_pressed_ = code;
  return {kEMEventButton, 1, code};
}

// Mostly releases the key last given to press, 7 times in 10; otherwise a known code (2 in 10) or
// any 32-bit code (1 in 10).
GremlinEvent GremlinStream::release() {
  const std::uint32_t pick = below(10);
  std::int32_t code = last_pressed_;
  if (pick >= 9) {
    code = static_cast<std::int32_t>(static_cast<std::uint32_t>(word()));
  } else if (pick >= 7) {
    code = kKnown[below(11)];
  }
  return {kEMEventButton, 0, code};
}

// Of 1000 draws, 300 are select keys, 260 arrows, 220 releases, 40 the keys 9 or 10, 20 key 8, 15
// key 1, and the last 145 go to chaos.
GremlinEvent GremlinStream::mixed() {
  const std::uint32_t pick = below(1000);
  if (pick < 300) return press(below(100) < 85 ? 11 : 23);
  if (pick < 560) return press(kArrows[below(4)]);
  if (pick < 780) return release();
  if (pick < 820) return press(below(2) ? 9 : 10);
  if (pick < 840) return press(8);
  if (pick < 855) return press(1);
  return chaos();
}

// Has no key that deletes, so texts can grow long here.
GremlinEvent GremlinStream::typing() {
  const std::uint32_t pick = below(100);
  if (pick < 58) return press(11);
  if (pick < 88) return release();
  return press(kArrows[below(4)]);
}

GremlinEvent GremlinStream::chaos() {
  switch (below(5)) {
    case 0: {  // a code the application does not know; never the exit key
      std::int32_t code = below(4) == 0 ? static_cast<std::int32_t>(static_cast<std::uint32_t>(word()))
                                        : kUnknown[below(16)];
      // A random word could be 24, which would end the application in the middle of the run.
      if (code == 24) code = 25;
      return press(code);
    }
    case 1: {  // a button state other than 0 and 1
      std::int32_t state = kOddStates[below(8)];
      // The 0 in the table stands for a random state; should that come out as 0 or 1, it becomes
      // 2, so this case never makes a real press or release.
      if (state == 0) state = static_cast<std::int32_t>(static_cast<std::uint32_t>(word()));
      if (state == 0 || state == 1) state = 2;
      return {kEMEventButton, state, kKnown[below(11)]};
    }
    case 2:
      // Braced initialisers are evaluated from left to right, so the two words are drawn in a
      // fixed order and a seed gives the same event everywhere.
      return {kEMEventApplication, static_cast<std::int32_t>(static_cast<std::uint32_t>(word())),
              static_cast<std::int32_t>(static_cast<std::uint32_t>(word()))};
    case 3: {
      std::uint16_t type = below(2) ? kOtherTypes[below(11)]
                                    : static_cast<std::uint16_t>(word());
      if (type == kEMEventButton || type == kEMEventApplication) type = 3;
      return {type, static_cast<std::int32_t>(kKnown[below(11)]), kKnown[below(11)]};
    }
    default:
      return release();
  }
}

GremlinEvent GremlinStream::next() {
  // The mode changes only once the plan is used up, so a walk is never cut off; a Formula stretch
  // may therefore run slightly past its count, with mode_left_ resting at 0.
  if (mode_left_ == 0 && plan_at_ == plan_size_) choose_mode();
  if (mode_left_ > 0) --mode_left_;
  GremlinEvent event;
  switch (mode_) {
    case Mode::Formula:
      if (plan_at_ == plan_size_) plan_formula_key();
      event = plan_[plan_at_++];
      break;
    case Mode::Typing: event = typing(); break;
    case Mode::Chaos: event = below(2) ? chaos() : mixed(); break;
    case Mode::Mixed: event = mixed(); break;
  }
  // Every event passes through here, whatever its mode, or the tracked cursor would be stale when
  // Formula begins.
  follow(event);
  return event;
}

GremlinRun run_checked(const std::function<GremlinEvent()>& next, std::uint64_t count,
                       const GremlinFault& fault) {
  GremlinRun run;
  Checker checker(fault, &run);
  SessionOptions options;
  options.on_release = [&checker](const EMEventRecord& record, std::uint64_t) {
    checker.on_release(record);
  };
  // Declared after checker and run, so it is destroyed before them; its hook refers to both.
  Session session(options);
  std::string why;
  if (!session.start(&why)) {
    run.violation = "cannot start the application: " + why;
    return run;
  }
  run.started = true;
  // Waits for the application to come to rest, so that the baseline is not read while it is still
  // starting up.
  session.settle();
  checker.baseline();
  bool ended_early = false;
  for (std::uint64_t i = 0; i < count && !checker.violated(); ++i) {
    const GremlinEvent event = next();
    if (!session.post_event(event.type, event.word8, event.word12)) {
      ended_early = true;
      break;
    }
  }
  // stop is called on both paths. Ending early counts as a violation even when each record passed,
  // as does failing to end at the exit key.
  if (ended_early || session.ended()) {
    session.stop(&why);
    checker.fail(kRunInvariant, "it ended before the exit key");
  } else if (!session.stop(&why)) {
    checker.fail(kRunInvariant, "it did not end at the exit key: " + why);
  }
  return run;
}

GremlinRun run_checked(const std::vector<GremlinEvent>& events, const GremlinFault& fault) {
  std::size_t index = 0;
  return run_checked([&] { return events[index++]; }, events.size(), fault);
}

// Removes ever smaller blocks and keeps a shorter list only if it breaks the same invariant. With
// 8 events it tries blocks of 4, then 2, then 1, and repeats single removals until a pass removes
// nothing. After 120 seconds it starts no new trial and returns the best list so far.
std::vector<GremlinEvent> shrink_run(std::vector<GremlinEvent> events,
                                     const std::string& invariant, const GremlinFault& fault,
                                     std::uint64_t* runs) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::seconds(120);
  auto still_fails = [&](std::vector<GremlinEvent>* candidate) {
    ++*runs;
    const GremlinRun run = run_checked(*candidate, fault);
    if (!run.violated || run.invariant != invariant) return false;
    // What follows the violation plays no part in it.
    if (run.failing_index + 1 < candidate->size()) candidate->resize(run.failing_index + 1);
    return true;
  };
  // Also cuts the list after the violation. If the failure does not come back, the list is
  // returned as it was given.
  if (!still_fails(&events)) return events;
  std::size_t chunk = events.size() / 2;
  while (chunk >= 1 && Clock::now() < deadline) {
    bool removed = false;
    for (std::size_t start = 0; start < events.size() && Clock::now() < deadline;) {
      std::vector<GremlinEvent> candidate(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(start));
      const std::size_t end = std::min(events.size(), start + chunk);
      candidate.insert(candidate.end(), events.begin() + static_cast<std::ptrdiff_t>(end), events.end());
      if (still_fails(&candidate)) {
        // start stays put, because the events behind the removed block have moved up to that
        // position.
        events.swap(candidate);
        removed = true;
      } else {
        start += chunk;
      }
    }
    if (chunk > 1) {
      chunk /= 2;
    } else if (!removed) {
      break;
    }
  }
  return events;
}

void write_script(const std::vector<GremlinEvent>& events, std::ostream& out) {
  for (const GremlinEvent& event : events) out << Event_line(event) << '\n';
}

int run_gremlins(const GremlinOptions& options, const GremlinFault& fault, std::ostream& out) {
  GremlinStream stream(options.seed);
  const GremlinRun run = run_checked([&stream] { return stream.next(); }, options.events, fault);
  if (!run.started) {
    out << "gremlins: " << run.violation << '\n';
    return 1;
  }
  if (!run.violated) {
    // The count is capped at the number asked for, since the Checker counts every record released
    // to it, not just the stream's own.
    out << "gremlins: seed " << options.seed << ": "
        << std::min<std::uint64_t>(run.events, options.events) << " events, "
        << run.evaluations << " evaluations (" << run.errors << " gave \"Error\", "
        << run.compared << " compared with the reference evaluator), no invariant violated\n";
    return 0;
  }
  // The same seed gives the same events: replay them up to the violation.
  GremlinStream replay(options.seed);
  // A violation found while stopping can have an index past the last generated event, hence the
  // cap.
  const std::uint64_t length = std::min<std::uint64_t>(options.events, run.failing_index + 1);
  std::vector<GremlinEvent> events;
  events.reserve(static_cast<std::size_t>(length));
  for (std::uint64_t i = 0; i < length; ++i) events.push_back(replay.next());
  std::uint64_t runs = 0;
  const std::vector<GremlinEvent> shrunk = shrink_run(events, run.invariant, fault, &runs);
  // Run once more for its own message, as the shrunk list may fail with other details than the
  // first run did.
  const GremlinRun last = run_checked(shrunk, fault);
  out << "# gremlins: seed " << options.seed << ": invariant violated after event "
      << run.failing_index + 1 << " of " << options.events << "\n"
      << "# " << run.violation << "\n"
      << "# shrunk to " << shrunk.size() << " events in " << runs
      << " runs; replay this file with: plenvik --headless --trace --events FILE\n";
  // Header lines start with "#" and the events follow as plain script lines, so the whole output
  // can be saved as the replay file.
  if (last.violated) out << "# " << last.violation << "\n";
  write_script(shrunk, out);
  return 1;
}

int run_gremlins(const GremlinOptions& options, std::ostream& out) {
  return run_gremlins(options, GremlinFault(), out);
}

}  // namespace sim
