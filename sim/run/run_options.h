// What the command line asks of a run beside what each front end takes for itself.
#pragma once
#include <string>

#include "sim/run/harness.h"

namespace sim::terminal {

// Whether a drawing of the LCD is in colour: as its output allows, always, or never
// (sim/capture/terminal.h draws it).
enum class ColorMode { Auto, Always, Never };

}  // namespace sim::terminal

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

// How the LCD is captured beside a run (sim/capture/): as animation frames (the band's
// text is in the process's font, font_pattern()) and as terminal drawings.
struct CaptureSettings {
  int zoom = 1;         // nearest-neighbour, 1 to kMaxAnimationZoom
  bool keys = false;    // a band under the LCD names the button that led to each frame
  terminal::ColorMode color = terminal::ColorMode::Auto;  // of --show and a script's show
};

// What every front end takes: the camera, the script it plays, how the LCD is captured.
struct RunOptions {
  HostConfig host;
  std::string events_file;  // the script to play ('-' is standard input), empty for none
  std::string link;         // or a share link that holds it (sim/run/link.h), headless
  CaptureSettings capture;
};

}  // namespace sim
