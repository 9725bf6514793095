// The loader of the window's module (plenvik-window.so), for the program's front door.
#pragma once
#include <string>

namespace sim {

// Loads the window's module once; false with a one-line `why` when it is in none of the
// places looked in (each named) or cannot be loaded.
bool load_window_module(std::string* why);

}  // namespace sim
