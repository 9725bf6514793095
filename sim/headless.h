// Headless runs of the simulator: a script, typed text, the demo or the control protocol.
#pragma once

#include "sim/options.h"

namespace sim {

// Runs the mode of `options` (Events, Type, Demo or Control) without a window and
// returns the exit status. host_config() must already hold the camera's configuration.
int run_headless(const Options& options);

}  // namespace sim
