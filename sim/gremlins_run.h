// The parts of the gremlins that tests drive on their own: the seeded event stream, one
// checked run of the application, the shrinking of a failing run and its script.
#pragma once
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/em.h"
#include "sim/gremlins.h"

namespace sim {

// One event record as the gremlins post it.
struct GremlinEvent {
  std::uint16_t type = 0;
  std::int32_t word8 = 0;
  std::int32_t word12 = 0;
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

// Called on the application's thread after it handled a record and before the checks,
// with the record's index in the run (0 at the start of each run); tests plant a fault
// through it. Empty in the simulator.
using GremlinFault = std::function<void(const EMEventRecord& record, std::uint64_t index)>;

struct GremlinRun {
  bool started = false;        // false: the application could not be started (see `violation`)
  bool violated = false;
  std::string invariant;       // the invariant's name
  std::string violation;       // the invariant and what was seen
  std::uint64_t failing_index = 0;  // index of the event after which it was seen
  std::uint64_t events = 0;    // events handled and checked
  std::uint64_t evaluations = 0;
  std::uint64_t errors = 0;    // evaluations that gave "Error"
  std::uint64_t compared = 0;  // evaluations the reference could judge
};

// Runs the application from a reset state, posts `count` events from `next`, checks
// after each release, stops at the first violation and ends the application.
GremlinRun run_checked(const std::function<GremlinEvent()>& next, std::uint64_t count,
                       const GremlinFault& fault);
GremlinRun run_checked(const std::vector<GremlinEvent>& events, const GremlinFault& fault);

// Drops events while the run still breaks the same invariant; returns the smaller run.
std::vector<GremlinEvent> shrink_run(std::vector<GremlinEvent> events,
                                     const std::string& invariant, const GremlinFault& fault,
                                     std::uint64_t* runs);

// The events as script lines for `--events`: press, release or raw.
void write_script(const std::vector<GremlinEvent>& events, std::ostream& out);

// run_gremlins with a planted fault.
int run_gremlins(const GremlinOptions& options, const GremlinFault& fault, std::ostream& out);

}  // namespace sim
