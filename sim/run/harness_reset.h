// Part of the harness (sim/run/harness.h): the calculator's module-level variables as a
// fresh program has them, so that the simulator, tests and benchmarks can start the
// calculator again in one process. Header only, so that the core's tests, which link no
// host, reset it too.
#pragma once
#include <cstring>

#include "core/calc.h"

namespace sim {

inline void reset_calculator_state() {
  std::memset(calc_string, 0, sizeof calc_string);
  cursor_pos_x = 1;
  cursor_pos_y = 1;
  last_button = 0;
  clear_on_next_number = 0;
  error = 0;
  doExit = 0;
  display_on = 0;
  calc_string_pos = 0;
  new_number = 0;
  new_operation = 0;
}

}  // namespace sim
