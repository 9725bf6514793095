// The LCD drawn in a terminal: 24-bit colour half blocks (two pixel rows a character
// row) with the LEDs in a line underneath, or plain text where colour cannot be shown.
#pragma once
#include <array>
#include <string>

#include "host/devices.h"
#include "host/image.h"
#include "sim/run/run_options.h"

namespace sim::terminal {

// "auto", "always" or "never".
bool parse_color_mode(const std::string& word, ColorMode* mode);

// Auto: color when the output is a terminal, NO_COLOR is unset or empty, and TERM is
// not "dumb". Always and Never override all of these.
bool color_wanted(ColorMode mode, bool is_terminal, const char* no_color, const char* term);
// The same for the file descriptor `fd` and this process's environment.
bool color_for(ColorMode mode, int fd);

// Columns of the terminal on `fd`; else $COLUMNS; else 80.
int columns_for(int fd);

// What is shown: the LCD and the LEDs, with the calculator's state for plain text.
struct Picture {
  host::Image lcd;  // dark while the LCD controller is off
  bool lcd_on = false;
  std::string text;        // calc_string
  char highlighted = '5';  // the keypad's character under the highlight, '-' for minus
  std::array<host::leds::Led, 4> leds{};
};
// The picture as it stands; read on the application's thread or once it waits.
Picture picture_now();

// The LCD scaled to `columns` (at most its own width, one pixel a column), each
// character the average of the pixels it stands for; then the LEDs, wrapped between
// LEDs to fit `columns`. Every line ends in a reset of the colours.
std::string draw_color(const Picture& picture, int columns);
// "LCD: off" while it is off, then the expression, the highlighted key and the LEDs,
// and a blank line.
std::string draw_plain(const Picture& picture);

// How a drawing looks where it goes: in color `columns` wide at most, or plain text.
struct Style {
  bool color = false;
  int columns = 80;
};
// The style for the file descriptor `fd` under `mode`.
Style style_for(ColorMode mode, int fd);
// draw_color or draw_plain, as `style` says.
std::string draw(const Picture& picture, const Style& style);

}  // namespace sim::terminal
