/*
 * Runs the services' resets one after another, the application's first and the LEDs' last.
 */
#include "host/reset.h"

#include "host/application.h"
#include "host/clock.h"
#include "host/devices.h"
#include "host/display.h"
#include "host/events.h"

namespace host {

void reset_all() {
  application::reset();
  events::reset();
  display::reset();
  clock::reset();
  lcd::reset();
  product::reset();
  leds::reset();
}

}  // namespace host
