// The gremlins' event stream: seeded random event records, the same on every machine.
#pragma once
#include <cstdint>

#include "platform/em.h"

namespace sim {

// One event record as the gremlins post it.
struct GremlinEvent {
  std::uint16_t type = 0;                // eventType
  std::int32_t word8 = 0, word12 = 0;    // the words at bytes 8 and 12
  bool operator==(const GremlinEvent& other) const {
    return type == other.type && word8 == other.word8 && word12 == other.word12;
  }
};

// The same seed gives the same events on every machine: splitmix64 with a range
// reduction of our own, never a library distribution.
class GremlinStream {
 public:
  explicit GremlinStream(std::uint64_t seed);
  GremlinEvent next();

 private:
  enum class Mode { Mixed, Formula, Typing, Chaos };
  std::uint64_t word();
  std::uint32_t below(std::uint32_t bound);
  void choose_mode();
  GremlinEvent mixed();
  GremlinEvent typing();
  GremlinEvent chaos();
  void plan_formula_key();
  void plan(std::int32_t state, std::int32_t code);
  GremlinEvent release();
  GremlinEvent press(std::int32_t code);
  void follow(const GremlinEvent& event);

  std::uint64_t state_;
  Mode mode_ = Mode::Mixed;
  std::uint32_t mode_left_ = 0;
  std::int32_t last_pressed_ = 0;
  // Where the highlight and last_button must be, from the events alone, so that the
  // formula mode can walk to a key and enter it.
  int cursor_x_ = 1;
  int cursor_y_ = 1;
  std::int32_t last_button_ = 0;
  GremlinEvent plan_[16];
  int plan_size_ = 0;
  int plan_at_ = 0;
};

}  // namespace sim
