// Headless runs of the simulator: a script, typed text, the demo or the control protocol.
#pragma once
#include <string>

#include "sim/run/capture.h"
#include "sim/run/harness.h"
#include "sim/run/terminal.h"

namespace sim {

struct HeadlessOptions {
  enum class Mode {
    Idle,     // no events: start, then the exit key
    Events,   // the script `events_file` ('-' is standard input)
    Type,     // `type_text` entered on the keypad
    Demo,     // the built-in demo, summed up line by line, its screen written
    Control,  // the control protocol on standard input and output
  };
  Mode mode = Mode::Idle;
  std::string events_file;
  std::string type_text;
  std::string screenshot;  // the LCD as PNG at the end, empty for none
  std::string font = "DejaVu Sans";
  bool trace = false;  // one JSON line per released record on standard output
  std::string report_file;  // a JUnit XML report of the script's expectations, or none
  bool summary = false;     // a one-line summary of a script that passed, on standard error
  std::string animation;      // the LCD as an animated WebP at the end, empty for none
  CaptureSettings capture;    // its zoom and key band
  bool show = false;          // the LCD drawn in the terminal at the end
  terminal::ColorMode color = terminal::ColorMode::Auto;  // of `show` and --show
  HostConfig host;
};

// Runs `options` without a window and returns the exit status.
int run_headless(const HeadlessOptions& options);

}  // namespace sim
