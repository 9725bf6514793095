/*
 * Sorts a snapshot of the calculator into one of four states and turns the press counts per key
 * and state into a one-line summary. The rows are the acting keys of the script key table, picked
 * out once, so a row number means the same key in both lookups and in the summary.
 */
#include "sim/suite/coverage.h"

#include "sim/run/harness.h"
#include "sim/script/keys.h"

namespace sim::suite {

const char* state_name(CalcState state) {
  switch (state) {
    case CalcState::Typing: return "typing";
    case CalcState::Result: return "result shown";
    case CalcState::Error: return "error shown";
    default: return "LCD off";
  }
}

CalcState state_of(const Snapshot& s) {
  // The order decides when several flags are set: an LCD that is off hides an error, and an error
  // outranks a result.
  if (!s.lcd_on) return CalcState::LcdOff;
  if (s.error != 0) return CalcState::Error;
  if (s.clear_on_next_number != 0) return CalcState::Result;
  return CalcState::Typing;
}

namespace {

// The acting keys of the key table, in its order.
struct Grid {
  std::array<const KeyName*, kCoveredKeys> keys{};
  Grid() {
    std::size_t n = 0;
    for (const KeyName& key : kKeyNames) {
      // With fewer acting keys the remaining slots stay null, which is why both lookups test the
      // pointer.
      if (key.acts && n < kCoveredKeys) keys[n++] = &key;
    }
  }
};

const Grid& grid() {
  static const Grid g;
  return g;
}

}  // namespace

const char* covered_key_name(std::size_t key) {
  return key < kCoveredKeys && grid().keys[key] ? grid().keys[key]->name : "";
}

std::size_t covered_key_index(std::int32_t code) {
  for (std::size_t i = 0; i < kCoveredKeys; ++i) {
    if (grid().keys[i] && grid().keys[i]->code == code) return i;
  }
  // Check for this value before calling at(): row 10 would start at 10 * 4 = 40, just past the
  // counts.
  return kCoveredKeys;
}

void KeyCoverage::add(const KeyCoverage& other) {
  for (std::size_t i = 0; i < presses.size(); ++i) presses[i] += other.presses[i];
}

std::string coverage_line(const KeyCoverage& coverage) {
  std::size_t acted = 0;
  std::string never;
  for (std::size_t key = 0; key < kCoveredKeys; ++key) {
    for (std::size_t s = 0; s < kStates; ++s) {
      const CalcState state = static_cast<CalcState>(s);
      if (coverage.at(key, state) != 0) {
        ++acted;
        continue;
      }
      never += (never.empty() ? "" : ", ") + std::string(covered_key_name(key)) + " in " +
               state_name(state);
    }
  }
  std::string line = "coverage: " + std::to_string(acted) + " of " +
                     std::to_string(kCoveredKeys * kStates) + " key and state pairs acted";
  if (!never.empty()) line += "; never: " + never;
  return line;
}

}  // namespace sim::suite
