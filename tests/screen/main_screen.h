// The main screen as the application draws it at start, on the host's graphics service.
#pragma once
#include <string>

#include "host/image.h"

namespace screen_test {

struct MainScreen {
  std::string name;        // the golden file's stem
  std::string expression;  // calc_string
  bool error = false;
  int cursor_x = 1;
  int cursor_y = 1;
};

// The screens kept as golden pictures under tests/screen/golden/.
const MainScreen* golden_screens(int* count);

// Fresh display, SetupGraphics, the four views and one display update; the front buffer.
host::Image draw_main_screen(const MainScreen& screen);

}  // namespace screen_test
