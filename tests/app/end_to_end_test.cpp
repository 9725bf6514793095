#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/clock.h"
#include "host/devices.h"
#include "host/png.h"
#include "tests/app/app_fixture.h"

namespace {

using test::AppTest;
using namespace test;

// A reference picture of the main screen, kept with the screen's tests.
host::Image golden(const std::string& name) {
  host::Image image;
  std::string why;
  const char* source = std::getenv("PLENVIK_SOURCE_DIR");
  EXPECT_NE(source, nullptr) << "run through ctest, which sets PLENVIK_SOURCE_DIR";
  if (source == nullptr) return image;
  EXPECT_TRUE(host::read_png(std::string(source) + "/tests/screen/golden/" + name + ".png", &image,
                             &why))
      << why;
  return image;
}

struct Step {
  int32_t key;
  std::uint64_t updates;  // display updates the press must cause: 1 when it acts, 0 when refused
};

TEST_F(AppTest, TypesAnExpressionEvaluatesItAndExits) {
  start();
  wait_for_event_loop();
  const host::Image main_screen = host::display::front_buffer();

  // From "5": to "1", "2", "+", "3", "*", "4", each entered with Select.
  const std::vector<Step> typing = {
      {kLeftKey, 1},   {kDownKey, 1},   {kSelectKey, 1},  // 1
      {kRightKey, 1},  {kSelectKey, 1},                   // 2
      {kRightKey, 1},  {kRightKey, 1},  {kSelectKey, 1},  // +
      {kSelectKey, 0},                                    // a second + is refused
      {kRightKey, 0},                                     // column 3 is the edge
      {kLeftKey, 1},   {kSelectKey, 1},                   // 3
      {kUpKey, 1},     {kRightKey, 1},  {kSelectKey, 1},  // *
      {kLeftKey, 1},   {kLeftKey, 1},   {kLeftKey, 1},   {kLeftKey, 0},  {kSelectKey, 1},  // 4
      {kDownKey, 1},   {kDownKey, 1},   {kRightKey, 1},  {kRightKey, 1},                   // to =
  };
  for (std::size_t i = 0; i < typing.size(); ++i) {
    EXPECT_EQ(tap(typing[i].key), typing[i].updates) << "step " << i << ", key " << typing[i].key;
  }
  EXPECT_STREQ(calc_string, "12+3*4");
  EXPECT_EQ(cursor_pos_x, 2);
  EXPECT_EQ(cursor_pos_y, 3);
  const host::Image typed = host::display::front_buffer();
  EXPECT_FALSE(typed == main_screen);

  EXPECT_EQ(tap(kSelectKey), 1u);
  EXPECT_STREQ(calc_string, "24");
  EXPECT_EQ(clear_on_next_number, 1);
  EXPECT_EQ(error, 0);
  EXPECT_FALSE(host::display::front_buffer() == typed);
  EXPECT_EQ(tap(kSelectKey), 0u);  // "=" on a shown result is refused

  EXPECT_EQ(press(kExitKey), 0u);
  ASSERT_TRUE(wait_ended());
  EXPECT_EQ(doExit, 1);
  EXPECT_EQ(host::application::exit_status(), 0);
  EXPECT_TRUE(host::application::exit_called());
  EXPECT_EQ(host::application::exit_id(), host::application::kAppId);
  // Every event was given back, and none was asked for after the exit key.
  EXPECT_EQ(host::events::released_count(), host::events::posted_count());
  EXPECT_EQ(host::events::get_calls(), host::events::posted_count());
}

TEST_F(AppTest, AKeyActsOncePerPress) {
  start();
  wait_for_event_loop();
  EXPECT_EQ(press(kRightKey), 1u);
  EXPECT_EQ(press(kRightKey), 0u);  // held: no second move
  EXPECT_EQ(cursor_pos_x, 2);
  EXPECT_EQ(release(kRightKey), 0u);
  EXPECT_EQ(press(kRightKey), 1u);
  EXPECT_EQ(cursor_pos_x, 3);

  // Another key in between lets the first act again, with no release at all.
  EXPECT_EQ(press(kLeftKey), 1u);
  EXPECT_EQ(press(kRightKey), 1u);
  EXPECT_EQ(cursor_pos_x, 3);

  EXPECT_EQ(press(kSelectKey), 0u);  // "*" is refused on an empty text
  EXPECT_STREQ(calc_string, "");
  EXPECT_EQ(tap(kLeftKey), 1u);
  EXPECT_EQ(press(kSelectKey), 1u);
  EXPECT_EQ(press(kSelectKey), 0u);
  EXPECT_STREQ(calc_string, "6");
}

TEST_F(AppTest, SelectStopsAtTheCapacityAndDeleteMakesRoomAgain) {
  // The highlight on "1" and 1009 characters typed before the start.
  std::memset(calc_string, '1', kMaxTypedBeforeKey);
  cursor_pos_x = 0;
  cursor_pos_y = 2;
  start();
  wait_for_event_loop();

  EXPECT_EQ(tap(kSelectKey), 1u);
  EXPECT_EQ(std::strlen(calc_string), 1010u);
  EXPECT_EQ(tap(kSelectKey), 0u);
  EXPECT_EQ(std::strlen(calc_string), 1010u);

  // To "=": refused at 1010 characters, accepted after one Delete.
  EXPECT_EQ(tap(kDownKey), 1u);
  EXPECT_EQ(tap(kRightKey), 1u);
  EXPECT_EQ(tap(kRightKey), 1u);
  EXPECT_EQ(tap(kSelectKey), 0u);
  EXPECT_EQ(std::strlen(calc_string), 1010u);
  EXPECT_EQ(tap(kDeleteKey), 1u);
  EXPECT_EQ(std::strlen(calc_string), 1009u);
  EXPECT_EQ(tap(kSelectKey), 1u);
  EXPECT_STREQ(calc_string, "Error");  // 1009 ones are far beyond the range
  EXPECT_EQ(error, 1);
}

TEST_F(AppTest, TheLcdKeySwitchesTheControllerWithoutDrawing) {
  start();
  wait_for_event_loop();
  EXPECT_TRUE(host::lcd::enabled());
  EXPECT_EQ(press(kLcdKey), 0u);
  EXPECT_FALSE(host::lcd::enabled());
  EXPECT_EQ(display_on, 0);
  EXPECT_EQ(press(kLcdKey), 0u);  // held
  EXPECT_FALSE(host::lcd::enabled());
  EXPECT_EQ(release(kLcdKey), 0u);
  EXPECT_EQ(tap(kRightKey), 1u);  // keys still act and draw while dark
  EXPECT_EQ(press(kLcdKey), 0u);
  EXPECT_TRUE(host::lcd::enabled());
  EXPECT_EQ(display_on, 1);
}

TEST_F(AppTest, PausesTakeNoTimeOnTheVirtualClock) {
  start();
  wait_for_event_loop();
  EXPECT_EQ(host::clock::requested_pauses(),
            (std::vector<std::chrono::nanoseconds>{std::chrono::milliseconds(1300)}));
  EXPECT_EQ(host::clock::now(), std::chrono::milliseconds(1300));
}

class FreshStart : public AppTest {
 protected:
  // The start state as the program holds it and the views draw it: an empty text, the
  // "5" key highlighted, no key held, typing.
  static void expect_fresh_start() {
    start();
    wait_for_event_loop();
    EXPECT_TRUE(host::display::front_buffer() == golden("main_start"));
    EXPECT_EQ(tap(kSelectKey), 1u);
    EXPECT_STREQ(calc_string, "5");
    EXPECT_EQ(tap(kSelectKey), 1u);
    EXPECT_STREQ(calc_string, "55");
  }
};

TEST_F(FreshStart, DrawsTheStartState) { expect_fresh_start(); }

// A run that leaves every piece of the state changed, then the reset between runs.
TEST_F(FreshStart, ComesAgainAfterAnotherRun) {
  start();
  wait_for_event_loop();
  // 6/0= from "5": "Error" shows, with both flags set.
  for (std::int32_t key : {kRightKey, kSelectKey, kRightKey, kUpKey, kSelectKey, kDownKey,
                           kDownKey, kDownKey, kLeftKey, kLeftKey, kSelectKey, kRightKey,
                           kSelectKey}) {
    tap(key);
  }
  EXPECT_STREQ(calc_string, "Error");
  tap(kLcdKey);
  press(kUpKey);  // held: the last key acted on
  EXPECT_EQ(press(kExitKey), 0u);
  ASSERT_TRUE(wait_ended());
  host::events::shut();
  host::application::join();
  host::reset_all();
  sim::reset_calculator_state();
  expect_fresh_start();
}

}  // namespace
