// Gremlins: seeded random event records thrown at the application, with the calculator's
// invariants checked after every released event and a failing run shrunk.
#pragma once
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/em.h"
#include "sim/gremlins/stream.h"

namespace sim {

struct GremlinOptions {
  std::uint64_t events = 0;  // how many random event records
  std::uint64_t seed = 1;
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

// Runs the gremlins; prints a summary or the violation with its shrunk run to `out`.
// Returns 0 when no invariant was violated, 1 otherwise.
int run_gremlins(const GremlinOptions& options, std::ostream& out);

}  // namespace sim
