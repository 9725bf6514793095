// Which keys acted in which state of the calculator, over a whole suite.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace sim {
struct Snapshot;
}

namespace sim::suite {

// The states a key can find the calculator in, as a user sees them.
enum class CalcState : std::uint8_t { Typing, Result, Error, LcdOff };
constexpr std::size_t kStates = 4;
constexpr std::size_t kCoveredKeys = 10;  // the keys the key handler acts on

const char* state_name(CalcState state);  // "typing", "result shown", ...
CalcState state_of(const Snapshot& snapshot);

// The script names of the keys of the grid, in the order of the codes.
const char* covered_key_name(std::size_t key);
// The grid's row of a key code, or kCoveredKeys for one outside it.
std::size_t covered_key_index(std::int32_t code);

struct KeyCoverage {
  std::array<std::uint64_t, kCoveredKeys * kStates> presses{};  // [key * kStates + state]
  std::uint64_t& at(std::size_t key, CalcState state) {
    return presses[key * kStates + static_cast<std::size_t>(state)];
  }
  std::uint64_t at(std::size_t key, CalcState state) const {
    return presses[key * kStates + static_cast<std::size_t>(state)];
  }
  void add(const KeyCoverage& other);
};

// "coverage: 27 of 40 key and state pairs acted; never: lcd in error shown, ..."
std::string coverage_line(const KeyCoverage& coverage);

}  // namespace sim::suite
