// TEMPORARY, until sim/window.cpp lands: its author deletes this file in the same commit.
#include <iostream>

#include "sim/window.h"

namespace sim {

bool window_available(std::string* why) {
  if (why != nullptr) *why = "the window is not built yet";
  return false;
}

int run_window(const WindowOptions&) {
  std::cerr << "plenvik: the window is not built yet\n";
  return 2;
}

}  // namespace sim
