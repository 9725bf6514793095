// The harness alone: the variables a reset puts back, the camera a HostConfig makes, the
// font loaded once, and the keypad's places.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/calc.h"
#include "device/led.h"
#include "host/display.h"
#include "host/glyphs.h"
#include "screen/screen.h"
#include "sim/run/harness.h"

namespace {

// Tests the harness against the globals the application and the host keep for the whole process.
// Since that state outlives a test, the tests that change the application's globals start from
// reset_application, and the snapshot and port size tests put back a normal state when they
// finish. The font test relies on its own pattern being the first one loaded in the process.
bool same_color(const GMNColor& a, const GMNColor& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(Harness, AResetPutsBackTheDrawingContextAndTheModelName) {
  sim::reset_application();
  const GMNPort port = gDisplayPort;
  const GMNSettings settings = gGraphicsSettings;
  // Pointers to the globals themselves, so one list serves to save, overwrite and compare them.
  GMNColor* const colors[] = {&bkgrndColor, &hilightColor, &frgrndColor, &bottommenutext,
                              &bottommenuback};
  GMNColor image[5];
  for (int i = 0; i < 5; ++i) image[i] = *colors[i];
  const char* const model = gModelString;
  const int cursor = cursor_pos_x;

  // Each new value is worked out from the saved one, so it differs whatever the reset had set.
  // Without that, a reset that did nothing could pass.
  gDisplayPort = port + 7;
  gGraphicsSettings = settings + 9;
  for (GMNColor* color : colors) *color = GMNColor{2, 1, 2, 3, 4};
  gModelString = "other";
  cursor_pos_x = cursor + 2;
  sim::reset_application();
  EXPECT_EQ(gDisplayPort, port);
  EXPECT_EQ(gGraphicsSettings, settings);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(same_color(*colors[i], image[i])) << "colour " << i;
  // Both sides are char pointers, so this compares addresses: the reset must bring back the same
  // string, not just equal letters.
  EXPECT_EQ(gModelString, model);
  EXPECT_EQ(cursor_pos_x, cursor);
}

// A calculator text that fills its whole buffer with no NUL is read whole and said so.
TEST(Harness, ASnapshotTellsATextWithoutItsEnd) {
  sim::reset_application();
  // The last byte is left alone and must still be 0 from the reset, which makes this the longest
  // text that has its end.
  std::memset(calc_string, '7', sizeof calc_string - 1);
  sim::Snapshot snapshot;
  EXPECT_TRUE(sim::read_snapshot(&snapshot));
  EXPECT_EQ(snapshot.length, sim::kTextBytes - 1);
  EXPECT_TRUE(snapshot.terminated);
  calc_string[sizeof calc_string - 1] = '8';
  EXPECT_FALSE(sim::read_snapshot(&snapshot));
  EXPECT_FALSE(snapshot.terminated);
  EXPECT_EQ(snapshot.length, sim::kTextBytes);
  EXPECT_EQ(snapshot.text_view(), std::string(sim::kTextBytes - 1, '7') + "8");
  // The snapshot's own buffer has room for one byte more than kTextBytes, so its text ends in a
  // NUL even when the calculator's does not.
  EXPECT_EQ(snapshot.text[sim::kTextBytes], '\0');
  sim::reset_application();
}

TEST(Harness, TheHostTakesThePortSizeOfEachConfig) {
  sim::HostConfig small;
  small.port_width = 100;
  small.port_height = 80;
  // Small, default, small again: the size has to change in both directions, and an earlier size
  // must not stick.
  for (const sim::HostConfig& config : {small, sim::HostConfig{}, small}) {
    sim::prepare_host(config);
    sim::draw_main_screen();
    const host::Image shown = host::display::front_buffer();
    EXPECT_EQ(shown.width, config.port_width);
    EXPECT_EQ(shown.height, config.port_height);
  }
  sim::prepare_host(sim::HostConfig{});
}

// One process, one font: the first pattern is the one loaded and named, and a load
// that works leaves `why` as it was.
TEST(Harness, TheFontIsLoadedOnceAndItsPatternKept) {
  std::string why = "as it was";
  EXPECT_TRUE(sim::ensure_font(host::kDefaultFontPattern, &why));
  EXPECT_EQ(why, "as it was");
  // No such family is needed for this to succeed, because a font is already loaded and the new
  // pattern is not used.
  EXPECT_TRUE(sim::ensure_font("NoSuchFamilyAnywhere", &why));
  EXPECT_EQ(why, "as it was");
  EXPECT_TRUE(sim::ensure_font("NoSuchFamilyAnywhere", nullptr));
  EXPECT_EQ(sim::font_pattern(), host::kDefaultFontPattern);
}

TEST(Harness, EveryKeyHasItsPlaceOnTheKeypad) {
  // Indexed by row first, so '6' in rows[1][2] is expected at x 2, y 1.
  const char* const rows[] = {"789/", "456*", "123+", ".0=-"};
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      const char key = rows[y][x];
      int at_x = -1, at_y = -1;
      EXPECT_TRUE(sim::keypad_position(key, &at_x, &at_y)) << key;
      EXPECT_EQ(at_x, x) << key;
      EXPECT_EQ(at_y, y) << key;
      EXPECT_EQ(sim::keypad_character(x, y), key) << x << "," << y;
    }
  }
  // '\0' must be refused although a search through C strings could find it at their ends. It is
  // also what keypad_character gives for a place off the keypad.
  for (const char key : {'x', '\0', ' ', 'C'}) {
    int at_x = -1, at_y = -1;
    EXPECT_FALSE(sim::keypad_position(key, &at_x, &at_y)) << key;
  }
  // Places run from 0 to 3 both ways, so -1 and 4 are the nearest ones outside, tried singly and
  // together.
  for (const auto& [x, y] : {std::pair{-1, 2}, {4, 1}, {2, -1}, {1, 4}, {-1, -1}, {4, 4}}) {
    EXPECT_EQ(sim::keypad_character(x, y), '\0') << x << "," << y;
  }
}

}  // namespace
