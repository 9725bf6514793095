// The control protocol: script commands as lines on standard input, one reply line each.
#pragma once
#include <iosfwd>

#include "sim/run/session.h"

namespace sim {

// Answers every line of `in` with one line on `out`: "ok", "ok FIGURE" or "error: ...".
// Blank and comment lines get "ok". Returns at the end of the input, or as soon as a
// reply cannot be written (nobody reads them any more: `out` is then bad); the
// application still runs.
void run_control(Session& session, std::istream& in, std::ostream& out);

}  // namespace sim
