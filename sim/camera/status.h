// What every front end says about the camera beside its picture: the state in the
// title's words, and the LEDs' blinking on the front end's own clock.
#pragma once
#include <array>
#include <chrono>
#include <string>

#include "host/devices.h"

namespace sim::camera {

struct Status {
  bool started = false;  // the application has enabled the LCD since its start
  bool lcd_on = false;
  bool ending = false;   // the exit key has been pressed for a close or a signal
  bool ended = false;    // the application has returned
};

// The status as the host has it now; `ending` is the front end's to say.
Status status_now(bool ending);

// "Plenvik - " and the state: starting, running, LCD off, ending or ended.
std::string title(const Status& status);

// Whether `led` is lit `since` the front end opened (blinks count from there).
bool lit(const host::leds::Led& led, std::chrono::milliseconds since);
// Milliseconds from `since` until a blinking LED of `leds` turns on or off; -1 when
// none blinks.
int next_blink_change(const std::array<host::leds::Led, 4>& leds, std::chrono::milliseconds since);

}  // namespace sim::camera
