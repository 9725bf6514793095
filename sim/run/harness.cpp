/*
 * Connects the simulator to the application's global variables and drawing calls. Start-up byte
 * copies of those variables let a reset undo an earlier run, and prepare_host builds on that reset
 * before applying a configuration. State flows the other way through read_snapshot, which copies
 * the globals without locking, so the application must be waiting or be the caller's own thread.
 */
#include "sim/run/harness.h"

#include <cstring>

#include "app/app.h"
#include "core/calc.h"
#include "device/led.h"
#include "host/clock.h"
#include "host/reset.h"
#include "platform/gmn.h"
#include "screen/screen.h"
#include "sim/run/harness_reset.h"

namespace sim {

// Snapshot::text has one byte more than this, so even a calc_string with no NUL fits: its 1020
// bytes are copied and the terminator goes to index 1020.
static_assert(kTextBytes == kCalcStringSize, "the snapshot holds all of calc_string");

namespace {
// The drawing context's handles and palette records and the LED module's model name,
// copied from the program image like the calculator's variables.
const VariableBytes kScreenAndDeviceImage(gDisplayPort, gGraphicsSettings, bkgrndColor,
                                          hilightColor, frgrndColor, bottommenutext,
                                          bottommenuback, gModelString);
}  // namespace

void reset_application() {
  reset_calculator_state();
  kScreenAndDeviceImage.restore();
}

void prepare_host(const HostConfig& config) {
  // The resets come first because the settings applied below would otherwise be wiped again.
  host::reset_all();
  reset_application();
  host::clock::set_mode(config.real_time ? host::clock::Mode::Real : host::clock::Mode::Virtual);
  host::display::set_port_size(config.port_width, config.port_height);
  host::product::set_name(config.product);
  host::product::set_firmware(config.firmware);
}

int start_application() { return JumpStart(); }

namespace {
std::string& loaded_pattern() {
  static std::string pattern = host::kDefaultFontPattern;
  return pattern;
}
}  // namespace

bool ensure_font(const std::string& pattern, std::string* why) {
  static bool tried = false;
  static bool loaded = false;
  static std::string failure;
  if (!tried) {
    tried = true;
    // Recorded before loading, so font_pattern reports this pattern even when the load fails. A
    // failure is kept too: later calls neither retry nor look at their own pattern.
    loaded_pattern() = pattern;
    loaded = host::display::load_font(pattern, &failure);
  }
  if (!loaded && why != nullptr) *why = failure;
  return loaded;
}

bool keypad_position(char key, int* x, int* y) {
  // The table stores the minus key as '_', so '-' is translated before the search. Index 7 then
  // gives column 3, row 1.
  const char symbol = key == '-' ? '_' : key;
  const char* found = static_cast<const char*>(std::memchr(symbols, symbol, sizeof symbols));
  if (found == nullptr) return false;
  const int index = static_cast<int>(found - symbols);
  *x = index % 4;
  *y = index / 4;
  return true;
}

const std::string& font_pattern() { return loaded_pattern(); }

char keypad_character(int x, int y) {
  // Checked before indexing, since a column of 4 would otherwise read the first key of the next
  // row.
  if (x < 0 || x > 3 || y < 0 || y > 3) return '\0';
  const char symbol = symbols[y * 4 + x];
  return symbol == '_' ? '-' : symbol;
}

bool read_snapshot(Snapshot* s) {
  // The search is bounded by the array, so a calc_string without a NUL yields its full size, which
  // is what marks it as unterminated below.
  const std::size_t length = strnlen(calc_string, sizeof calc_string);
  std::memcpy(s->text, calc_string, length);
  s->text[length] = '\0';
  s->length = static_cast<int>(length);
  s->terminated = length < sizeof calc_string;
  s->cursor_x = cursor_pos_x;
  s->cursor_y = cursor_pos_y;
  s->clear_on_next_number = clear_on_next_number;
  s->error = error;
  s->do_exit = doExit;
  s->last_button = last_button;
  s->display_on = display_on;
  s->lcd_on = host::lcd::enabled();
  s->updates = host::display::update_count();
  return s->terminated;
}

Snapshot take_snapshot() {
  Snapshot s;
  // The returned flag can be dropped here because the snapshot carries it as well.
  read_snapshot(&s);
  return s;
}

// The calls entry() (app/entry.cpp) makes after the start-up screen, which the
// application keeps in no function of its own: a deliberate twin of those lines.
void draw_main_screen() {
  SetupGraphics();
  ClearScreen();
  Update_calc_numbers();
  Update_display();
  DrawBottomMenu();
  GMNUpdateDisplayPort();
}

}  // namespace sim
