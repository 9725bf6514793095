// The simulator's window: the camera's back with the LCD, its buttons and LEDs. The only
// part of the simulator that links SDL; it adds input and output to a run and nothing
// else (sim/run holds the session and its rules).
#pragma once
#include <csignal>
#include <string>

#include "sim/run/report.h"
#include "sim/run/run_options.h"

namespace sim {

struct WindowOptions {
  int zoom = 2;             // LCD pixels to window pixels, 1..4
  bool zoom_asked = false;  // the zoom was asked for: lowering it to fit is said
  std::string record_file;  // where the session's button events are recorded, empty for none
  double speed = 0;         // steps of a played script a second; 0 for as fast as it goes
  // Non-zero once SIGINT or SIGTERM came before the window took them (catch_early_signals).
  const volatile std::sig_atomic_t* early_signal = nullptr;
};

// The exit status when the window cannot open or its application cannot start: the run
// could not be done.
constexpr int kExitNoWindow = kExitTrouble;

// SIGINT and SIGTERM from now until the window takes them are kept for it (a second one
// ends the program as by default), so that none kills the program while it loads the
// window and reaches the display. release_early_signals() gives them back their default
// action, and acts on one that came, for a run without the window.
void catch_early_signals();
void release_early_signals();

// Whether a window can be opened here; when not, `why` says so in one line.
bool window_available(std::string* why);

// Starts the application on the camera of `run.host`, on the real clock, and runs it
// in a window until it ends, playing `run.events_file` visibly when there is one (its
// `show` draws in the terminal the window was started from; F10 records animations as
// `run.capture` says). Returns the process exit status: 0 when it ended,
// kExitNoWindow when the window could not run, 1 when an expectation of the played
// script failed, 2 for a bad script or recording file, 3 when a command of the script
// could not be done.
int run_window(const WindowOptions& options, const RunOptions& run);

}  // namespace sim
