// What the command line asks of a run beside what each front end takes for itself.
#pragma once
#include <string>

#include "sim/run/capture.h"
#include "sim/run/harness.h"

namespace sim {

// What plenvik runs.
enum class Mode {
  Window,    // no mode: the window, or the demo headless where there is no display
  Demo,      // the built-in demo, headless
  Idle,      // headless with no events: start, then the exit key
  Events,    // a script played headless (in the window it is Window's script)
  Type,      // typed text
  Control,   // the control protocol
  Gremlins,  // seeded random events
  Mcp,       // the Model Context Protocol server
};

// What every front end takes: the camera, the script it plays, how the LCD is captured.
struct RunOptions {
  HostConfig host;
  std::string events_file;  // the script to play ('-' is standard input), empty for none
  std::string link;         // or a share link that holds it (sim/run/link.h), headless
  CaptureSettings capture;
};

}  // namespace sim
