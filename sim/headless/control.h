// The control protocol: script commands as lines on standard input, one reply line each.
#pragma once
#include <iosfwd>
#include <vector>

#include "sim/run/player.h"
#include "sim/run/session.h"

namespace sim {

// Answers every line of `in` with one line on `out`: "ok", "ok FIGURE" or "error: ...".
// Blank and comment lines get "ok". Returns at the end of the input, or as soon as a
// reply cannot be written (nobody reads them any more: `out` is then bad); the
// application still runs. Each command that ran is shown to `hooks` as a step the
// player played (Done, or Stopped with why), though the protocol goes on after it.
void run_control(Session& session, std::istream& in, std::ostream& out,
                 const std::vector<PlayerHook*>& hooks);

}  // namespace sim
