// The simulator's window: the camera's back with the LCD, its buttons and LEDs.
#pragma once
#include <string>

#include "sim/session.h"

namespace sim {

struct WindowOptions {
  int zoom = 2;             // LCD pixels to window pixels, 1..4
  std::string events_file;  // a script played visibly, empty for none
  std::string record_file;  // where the session's button events are recorded, empty for none
  double speed = 0;         // steps of a played script a second; 0 for as fast as it goes
  SessionOptions session;   // trace and output streams of the window's session
};

// Whether a window can be opened here; when not, `why` says so in one line.
bool window_available(std::string* why);

// Starts the application as host_config() describes it, on the real clock, and runs it
// in a window until it ends. Returns the process exit status: 0 when it ended, 1 when an
// expectation of the played script failed or the window could not run, 2 for a bad
// script or recording file, 3 when a command of the script could not be done.
int run_window(const WindowOptions& options);

}  // namespace sim
