// The application's own drawing, key after key: with damage tracking the front buffer
// shows at every update exactly what painting every call in full shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "core/calc.h"
#include "host/display.h"
#include "host/notify.h"
#include "host/reset.h"
#include "platform/gmn.h"
#include "platform/lm.h"
#include "screen/screen.h"
#include "sim/run/harness_reset.h"

namespace {

constexpr int kPresses = 6000;

// Every key the application acts on, Select often so that texts grow long (cut tails),
// get evaluated and give "Error"; the LCD key and the exit key are left out.
constexpr std::int32_t kKeys[] = {11, 11, 11, 11, 11, 11, 11, 11, 23, 23, 18, 19, 20, 21,
                                  18, 19, 20, 21, 18, 19, 20, 21, 9,  10, 8,  30};

std::uint64_t frame_hash() {
  const host::Image image = host::display::front_buffer();
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  std::size_t i = 0;
  for (; i + 8 <= image.rgb.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, &image.rgb[i], 8);
    hash = (hash ^ word) * 0x100000001b3ULL;
  }
  for (; i < image.rgb.size(); ++i) hash = (hash ^ image.rgb[i]) * 0x100000001b3ULL;
  return hash;
}

struct Frames {
  std::vector<std::uint64_t> frames;  // the front buffer's hash after every update
  int errors = 0;
  int long_texts = 0;
};

Frames press_keys(bool tracking) {
  host::reset_all();
  std::string why;
  EXPECT_TRUE(host::display::load_font("DejaVu Sans", &why)) << why;
  host::display::set_damage_tracking(tracking);
  sim::reset_calculator_state();
  Frames run;
  host::set_change_listener([&run] { run.frames.push_back(frame_hash()); });
  SetupGraphics();
  LMEnableLCDController();
  display_on = 1;
  ClearScreen();
  Update_calc_numbers();
  Update_display();
  DrawBottomMenu();
  GMNUpdateDisplayPort();
  std::uint64_t state = 0x243f6a8885a308d3u;
  for (int i = 0; i < kPresses; ++i) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    const std::int32_t key = kKeys[(state >> 33) % (sizeof kKeys / sizeof kKeys[0])];
    ProcessButtonEvent(key, 1);
    ProcessButtonEvent(key, 0);
    run.errors += error;
    run.long_texts += std::strlen(calc_string) > 22 ? 1 : 0;
  }
  host::set_change_listener(nullptr);
  host::display::set_damage_tracking(true);
  host::reset_all();
  return run;
}

TEST(DamageTracking, EveryUpdateShowsWhatPaintingEverythingShows) {
  const Frames reference = press_keys(false);
  const Frames tracked = press_keys(true);
  ASSERT_GT(reference.frames.size(), static_cast<std::size_t>(kPresses / 2));
  EXPECT_GT(reference.errors, 0);
  EXPECT_GT(reference.long_texts, 100) << "no text grew past the box";
  ASSERT_EQ(tracked.frames.size(), reference.frames.size());
  for (std::size_t i = 0; i < reference.frames.size(); ++i) {
    ASSERT_EQ(tracked.frames[i], reference.frames[i]) << "update " << i;
  }
}

}  // namespace
