// Gremlins: seeded random event records thrown at the application, with the calculator's
// invariants checked after every released event and a failing run shrunk.
#pragma once
#include <cstdint>
#include <iosfwd>

namespace sim {

struct GremlinOptions {
  std::uint64_t events = 0;  // how many random event records
  std::uint64_t seed = 1;
};

// Runs the gremlins; prints a summary or the violation with its shrunk run to `out`.
// Returns 0 when no invariant was violated, 1 otherwise.
int run_gremlins(const GremlinOptions& options, std::ostream& out);

}  // namespace sim
