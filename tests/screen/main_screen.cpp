/*
 * Puts a described calculator state into the calculator's globals, has the simulator draw it on a
 * fresh host display, and returns the picture shown.
 */
#include "tests/screen/main_screen.h"

#include <cstring>

#include "core/calc.h"
#include "host/display.h"
#include "sim/run/harness.h"

namespace screen_test {

const MainScreen* golden_screens(int* count) {
  static const MainScreen screens[] = {
      {"main_start", "", false, 1, 1},
      {"main_typed", "12+3*45-6/7.8", false, 3, 2},
      {"main_error", "Error", true, 3, 3},
  };
  *count = static_cast<int>(sizeof screens / sizeof screens[0]);
  return screens;
}

host::Image draw_main_screen(const MainScreen& screen) {
  host::display::reset();
  std::memset(calc_string, 0, sizeof calc_string);
  // The memset and the size less one keep a terminating zero even when the expression has to be
  // cut.
  std::strncpy(calc_string, screen.expression.c_str(), sizeof calc_string - 1);
  error = screen.error ? 1 : 0;
  clear_on_next_number = error;
  cursor_pos_x = screen.cursor_x;
  cursor_pos_y = screen.cursor_y;
  sim::draw_main_screen();
  return host::display::front_buffer();
}

}  // namespace screen_test
