// Headless runs of the simulator: a script, typed text, the demo or the control protocol.
#pragma once
#include <string>

#include "sim/run/run_options.h"

namespace sim {

struct HeadlessOptions {
  std::string type_text;    // Mode::Type: entered on the keypad
  std::string screenshot;   // the LCD as PNG at the end, empty for none
  bool trace = false;       // one JSON line per released record on standard output
  std::string report_file;  // a JUnit XML report of the script's expectations, or none
  bool summary = false;     // a one-line summary of a script that passed, on standard error
  std::string animation;    // the LCD as an animated WebP at the end, empty for none
  bool show = false;        // the LCD drawn in the terminal at the end
};

// Runs `mode` (Idle, Events: run.events_file, Type, Demo: summed up line by line, its
// screen written, or Control: the protocol on standard input and output) without a
// window and returns the exit status.
int run_headless(Mode mode, const HeadlessOptions& options, const RunOptions& run);

}  // namespace sim
