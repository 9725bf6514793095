/*
 * Condenses the host's LCD, application and LED state into what a front end shows. status_now()
 * takes the snapshot that title() puts into words, while lit() and next_blink_change() share one
 * time origin, the front end's opening.
 */
#include "sim/camera/status.h"

#include <algorithm>

#include "host/application.h"

namespace sim::camera {

Status status_now(bool ending) {
  Status status;
  status.lcd_on = host::lcd::enabled();
  status.started = host::lcd::enabled_once();
  status.ended = host::application::ended();
  status.ending = ending;
  return status;
}

std::string title(const Status& status) {
  // The first match wins: an ended application reads "ended" even if its LCD is still on.
  const char* state = status.ended    ? "ended"
                      : status.ending ? "ending"
                      : status.lcd_on ? "running"
                      : status.started ? "LCD off"
                                       : "starting";
  return std::string("Plenvik - ") + state;
}

bool lit(const host::leds::Led& led, std::chrono::milliseconds since) {
  return host::leds::lit(host::leds::look(led), since);
}

int next_blink_change(const std::array<host::leds::Led, 4>& leds, std::chrono::milliseconds since) {
  int next = -1;
  for (const host::leds::Led& led : leds) {
    const host::leds::Look look = host::leds::look(led);
    if (look.color == host::leds::Color::Off || look.blink == host::leds::Blink::Steady) continue;
    const std::int64_t half = host::leds::blink_period(look.blink).count() / 2;
    // With a 1000 ms period, `half` is 500 and a `since` of 1200 leaves 300. On an exact multiple
    // the result is a whole half, not 0.
    const int change = static_cast<int>(half - since.count() % half);
    next = next < 0 ? change : std::min(next, change);
  }
  return next;
}

std::string lcd_words(std::string_view text, bool error, bool display_on) {
  if (!display_on) return "LCD off";
  if (error) return "Error";
  return std::string(text);
}

}  // namespace sim::camera
