// The window, loaded from its module when a window is asked for.
#pragma once
#include <string>

#include "sim/window/window.h"

namespace sim {

// Loads the window's module, then asks it whether a window can open here; when not (or
// the module cannot be loaded), `why` says so in one line.
bool load_window(std::string* why);
// Runs the loaded window (see sim::run_window).
int run_loaded_window(const WindowOptions& options);

}  // namespace sim
