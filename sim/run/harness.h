// The harness: the one place in the simulator that knows the application. It resets the
// application, starts it, reads its state into one snapshot, draws its main screen, and
// prepares the host for a run from a HostConfig. Everything above it (the session, the
// gremlins, the window) goes through here and includes none of the application's headers.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "sim/run/host_config.h"

namespace sim {

// Puts the application's module-level variables back to what the program image held,
// so that one process can start the application again as the camera starts it.
void reset_application();

// Resets every host service and the application's state, then applies `config`.
// Session::start does this; whoever starts the application otherwise calls it first.
void prepare_host(const HostConfig& config);

// The application's start entry (JumpStart): 0 when its thread was created.
int start_application();

// Loads the font once per process; later calls return the first outcome.
bool ensure_font(const std::string& pattern, std::string* why);
// The pattern of the process's text font: the first given to ensure_font, else the
// host's default. Whatever else draws text beside the LCD takes this one.
const std::string& font_pattern();

// Where `key` ('-' for the minus key) sits on the keypad; false for a character that
// is not on it.
bool keypad_position(char key, int* x, int* y);
// The keypad's character at column x, row y ('-' for the minus key), or '\0'.
char keypad_character(int x, int y);

constexpr int kTextBytes = 1020;  // bytes of calc_string, NUL included

// The calculator's state after a released event, with what the host shows of it.
struct Snapshot {
  char text[kTextBytes + 1] = {};  // calc_string up to its NUL, always NUL-terminated
  int length = 0;
  bool terminated = true;  // calc_string held a NUL; else `text` has all its bytes
  int cursor_x = 0, cursor_y = 0;  // cursor_pos_x, cursor_pos_y
  int last_button = 0;
  // The flags: clear_on_next_number, error, doExit, display_on.
  int clear_on_next_number = 0, error = 0, do_exit = 0, display_on = 0;
  bool lcd_on = false;        // the LCD controller is enabled
  std::uint64_t updates = 0;  // GMNUpdateDisplayPort calls since the start

  std::string_view text_view() const { return {text, static_cast<std::size_t>(length)}; }
};
// Reads the application's state; call on the application's thread or once it waits.
// Returns `terminated`, so that no allocation or copy beyond the text is needed.
bool read_snapshot(Snapshot* snapshot);
Snapshot take_snapshot();

// The main screen as the application draws it after its start, from the calculator's
// current variables: clear, expression view, keypad view, soft-key bar, one display
// update. Needs graphics settings: call after a reset, before or instead of a start.
void draw_main_screen();

}  // namespace sim
