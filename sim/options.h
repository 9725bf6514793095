// The command line of `plenvik`: the only code besides main that knows CLI11. Each option
// is bound straight into the value of the layer that takes it.
#pragma once

#include "sim/gremlins/gremlins.h"
#include "sim/headless/headless.h"
#include "sim/run/run_options.h"
#include "sim/window/window.h"

namespace sim {

struct Options {
  Mode mode = Mode::Window;
  RunOptions run;            // the camera, the script, the captures: every front end's
  HeadlessOptions headless;  // what only a headless run takes
  WindowOptions window;      // what only the window takes
  GremlinOptions gremlins;
};

// Parses the command line. Returns -1 to go on, otherwise the exit status: 0 after
// --help or --version, 2 after a one-line error on standard error.
int parse_options(int argc, const char* const* argv, Options* options);

}  // namespace sim
