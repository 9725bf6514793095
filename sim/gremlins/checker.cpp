/*
 * Tests the calculator after each released record until a rule breaks, and keeps that first
 * violation. Two snapshot slots alternate: baseline fills one before any event, then on_release
 * reads the other, checks the rules that a single state can break, and compares the pair with what
 * model expects of the record. An evaluation goes on to the reference evaluator, because the model
 * does not predict its result. The findings go into a GremlinRun that the checker only points to,
 * so the run must outlive it.
 */
#include "sim/gremlins/checker.h"

#include <cstdio>
#include <cstring>

#include "sim/gremlins/model.h"
#include "sim/reference/reference_eval.h"
#include "sim/script/keys.h"
#include "sim/script/lines.h"

namespace sim::gremlins {

// The header's extern declaration gives this constant external linkage: run_checked reports it,
// since no snapshot shows that the application ended too early or not at all.
const char* const kRunInvariant = "the application runs until the exit key ends it";

namespace {

// These texts also identify a violation: shrink_run compares them to tell whether a smaller run
// breaks the same rule, so each must stay distinct.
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

// A text for messages: quoted, long ones shown by their two ends.
std::string quote(const char* text, int length) {
  std::string quoted = "\"";
  // A text of 60 characters is shown whole; one of 61 becomes its first 24, the count and its last
  // 24, so the two ends cannot overlap.
  if (length <= 60) {
    quoted.append(text, static_cast<std::size_t>(length));
  } else {
    quoted.append(text, 24);
    quoted += "...(" + std::to_string(length) + " characters)...";
    quoted.append(text + length - 24, 24);
  }
  return quoted + "\"";
}

std::string describe(const Snapshot& s) {
  char text[160];
  std::snprintf(text, sizeof text,
                " cursor [%d,%d] last_button %d clear_on_next_number %d error %d display_on %d"
                " lcd %s updates %llu",
                s.cursor_x, s.cursor_y, s.last_button, s.clear_on_next_number, s.error,
                s.display_on, s.lcd_on ? "on" : "off", static_cast<unsigned long long>(s.updates));
  return "text " + quote(s.text, s.length) + text;
}

std::string after(const EMEventRecord& r) {
  return "after " + event_line(r.eventType, r.buttonState, r.buttonId);
}

}  // namespace

void Checker::baseline() {
  // A failure here sets the flag before the posting loop starts, so no event is posted.
  if (!read_snapshot(&states_[current_])) fail(kNulInvariant, "at the start");
}

void Checker::on_release(const EMEventRecord& record) {
  if (violated_.load(std::memory_order_relaxed)) return;
  // The fault runs before the snapshot is read, so what it changes is charged to this record.
  if (fault_) fault_(record, records_++);
  check(record);
  // Counts only records that passed. While a record is being checked the count is therefore its
  // index: after five good records, the sixth fails with failing_index 5.
  if (!violated_.load(std::memory_order_relaxed)) ++run_->events;
  // The slot just read becomes the state before the next record, without copying a snapshot.
  current_ ^= 1;
}

void Checker::fail(const char* invariant, const std::string& detail) {
  // run_checked may call this again when it stops the session; the earlier violation is the one to
  // keep.
  if (violated()) return;
  run_->invariant = invariant;
  run_->violation = std::string(invariant) + ": " + detail;
  run_->failing_index = run_->events;
  run_->violated = true;
  // The posting loop polls this flag only to stop early. Relaxed order does not publish the fields
  // of run_ written above.
  violated_.store(true, std::memory_order_relaxed);
}

// Messages are built only for a violation: the checks stay cheap per event.
bool Checker::check_invariants(const EMEventRecord& record, const Snapshot& s) {
  // Only a press of the exit key may set doExit, and it must set it: the test below compares for
  // equality, so an exit press that leaves doExit at 0 is a violation too.
  const bool exit_press = record.eventType == kEMEventButton && record.buttonState == 1 &&
                          record.buttonId == kEMButtonExit;
  if (s.clear_on_next_number > 1 || s.error > 1 || s.display_on > 1 ||
      s.do_exit != (exit_press ? 1 : 0)) {
    // Reported apart from the rules below because describe leaves out doExit.
    fail(kFlagsInvariant,
         after(record) + ": " + describe(s) + " doExit " + std::to_string(s.do_exit));
    return false;
  }
  const char* broken = nullptr;
  const bool says_error = std::strcmp(s.text, "Error") == 0;
  // The text and the flag must agree both ways: "Error" with error 0 breaks the rule, as does
  // error 1 with another text or with clear_on_next_number 0. The chain stops at the first broken
  // rule, so the later ones may rely on the earlier.
  if (says_error != (s.error == 1) || (s.error == 1 && s.clear_on_next_number != 1)) {
    broken = kErrorInvariant;
  } else if (s.clear_on_next_number == 1 && s.error == 0 && !is_result_form(s.text)) {
    broken = kResultInvariant;
  } else if (s.clear_on_next_number == 0 && !typed_form(s.text, s.length)) {
    broken = kTypedInvariant;
  } else if (s.cursor_x < 0 || s.cursor_x > 3 || s.cursor_y < 0 || s.cursor_y > 3) {
    broken = kCursorInvariant;
  } else if (s.last_button != 0 && !key_acts(s.last_button)) {
    broken = kLastButtonInvariant;
  } else if (s.lcd_on != (s.display_on == 1)) {
    broken = kLcdInvariant;
  }
  if (broken != nullptr) fail(broken, after(record) + ": " + describe(s));
  return broken == nullptr;
}

void Checker::check_evaluation(const Snapshot& before, const Snapshot& s) {
  // Every evaluation is counted, but compared grows only on agreement. A verdict that is neither
  // agreement nor disagreement is no violation and shows up as the difference between the two
  // counts.
  ++run_->evaluations;
  if (s.error) ++run_->errors;
  char why[200] = "";
  const Verdict verdict = judge_evaluation(before.text, static_cast<std::size_t>(before.length),
                                           s.text, s.error, why, sizeof why);
  if (verdict == Verdict::Disagrees) {
    fail(kEvaluationInvariant,
         quote(before.text, before.length) + " gave " + quote(s.text, s.length) + ", " + why);
  }
  if (verdict == Verdict::Agrees) ++run_->compared;
}

void Checker::check(const EMEventRecord& record) {
  const Snapshot& before = states_[current_];
  Snapshot& s = states_[current_ ^ 1];
  // The text must be known to end inside its buffer before anything below compares or quotes it.
  if (!read_snapshot(&s)) return fail(kNulInvariant, after(record));
  if (!check_invariants(record, s)) return;

  const Expected e = model(before, record);
  // For an evaluation the model has no opinion on error, so that field is left to
  // check_evaluation. Draws are compared as the difference of two running counters.
  const bool fields_match = s.cursor_x == e.cursor_x && s.cursor_y == e.cursor_y &&
                            s.last_button == e.last_button && s.display_on == e.display_on &&
                            s.clear_on_next_number == e.clear_on_next_number &&
                            (e.edit == Edit::Evaluated || s.error == e.error) &&
                            s.updates - before.updates == e.draws;
  if (!fields_match || !text_matches(before, s, e)) {
    // The model's refused flag picks only the name of the broken rule; the comparison is the same
    // either way.
    return fail(e.refused ? kRefusedInvariant : kEffectInvariant,
                after(record) + " on " + describe(before) + ": found " + describe(s));
  }
  if (e.edit == Edit::Evaluated) check_evaluation(before, s);
}

}  // namespace sim::gremlins
