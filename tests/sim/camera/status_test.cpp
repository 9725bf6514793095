// What the front ends say beside the picture: the title's words, one rule for
// "started", and the LEDs' blinking on the front end's clock.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "host/devices.h"
#include "sim/camera/status.h"
#include "sim/run/session.h"
#include "sim/script/script.h"

namespace {

using namespace std::chrono_literals;
using sim::camera::Status;

TEST(Status, TitleSaysTheStateInWords) {
  struct Case {
    Status status;  // started, lcd_on, ending, ended
    const char* title;
  };
  const Case cases[] = {
      {{false, false, false, false}, "Plenvik - starting"},
      {{true, true, false, false}, "Plenvik - running"},
      {{true, false, false, false}, "Plenvik - LCD off"},
      {{true, true, true, false}, "Plenvik - ending"},
      {{false, false, true, false}, "Plenvik - ending"},
      {{true, true, true, true}, "Plenvik - ended"},
      {{true, false, false, true}, "Plenvik - ended"},
  };
  for (const Case& c : cases) EXPECT_EQ(sim::camera::title(c.status), c.title);
}

// Started is the application's enabling of the LCD, whether or not a front end looked
// while it was on: a script that ends with the LCD off says "LCD off", not "starting".
TEST(Status, StartedOnceTheApplicationEnabledTheLcd) {
  std::string why;
  ASSERT_TRUE(sim::ensure_font("", &why)) << why;
  sim::Session session;
  ASSERT_TRUE(session.start(&why)) << why;
  sim::Script script;
  std::istringstream text("tap lcd\n");
  ASSERT_TRUE(sim::parse_script(text, "test", &script, &why)) << why;
  ASSERT_EQ(session.run(script, &why), 0) << why;
  const Status off = sim::camera::status_now(false);
  EXPECT_TRUE(off.started);
  EXPECT_FALSE(off.lcd_on);
  EXPECT_FALSE(off.ended);
  EXPECT_EQ(sim::camera::title(off), "Plenvik - LCD off");
  ASSERT_TRUE(session.stop(&why)) << why;
  EXPECT_EQ(sim::camera::title(sim::camera::status_now(false)), "Plenvik - ended");
  host::lcd::reset();
  EXPECT_FALSE(sim::camera::status_now(false).started);
}

host::leds::Led led(int mid, int low) {
  host::leds::Led l;
  l.set = true;
  l.mode = 1;
  l.mid_code = mid;
  l.low_code = low;
  return l;
}

TEST(Status, BlinksCountFromTheFrontEndsStart) {
  const host::leds::Led off{}, steady = led(1, 0), slow = led(1, 1), fast = led(2, 2);
  EXPECT_EQ(sim::camera::next_blink_change({off, steady, led(0, 1), steady}, 300ms), -1);
  struct Case {
    host::leds::Led led;
    std::chrono::milliseconds since;
    bool lit;
    int next;  // ms to the next change
  };
  const Case cases[] = {
      {slow, 0ms, true, 500},   {slow, 499ms, true, 1},   {slow, 500ms, false, 500},
      {slow, 1700ms, false, 300}, {fast, 0ms, true, 125},  {fast, 130ms, false, 120},
      {fast, 250ms, true, 125},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sim::camera::lit(c.led, c.since), c.lit) << c.since.count();
    EXPECT_EQ(sim::camera::next_blink_change({off, c.led, steady, off}, c.since), c.next)
        << c.since.count();
  }
  // The soonest of two.
  EXPECT_EQ(sim::camera::next_blink_change({slow, fast, off, off}, 100ms), 25);
}

}  // namespace
