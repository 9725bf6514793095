// Runs the real application against the host platform: started through JumpStart,
// driven by posted events, each waited for until the application has given it back.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>

#include "app/app.h"
#include "core/calc.h"
#include "host/application.h"
#include "host/display.h"
#include "host/events.h"
#include "host/reset.h"
#include "sim/run/harness_reset.h"

namespace test {

enum Key : int32_t {
  kLcdKey = kEMButtonLcd,
  kClearKey = kEMButtonClear,
  kDeleteKey = kEMButtonDelete,
  kSelectKey = kEMButtonSelect,
  kUpKey = kEMButtonUp,
  kLeftKey = kEMButtonLeft,
  kRightKey = kEMButtonRight,
  kDownKey = kEMButtonDown,
  kExitKey = kEMButtonExit,
};


class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::reset_all();
    sim::reset_calculator_state();
  }

  void TearDown() override {
    host::events::shut();
    host::application::join();
    host::reset_all();
    sim::reset_calculator_state();
  }

  static void start() { ASSERT_EQ(JumpStart(), 0); }

  // Posts one event and waits until the application has released it; returns the number
  // of display updates the event caused.
  static std::uint64_t send(std::uint16_t type, std::int32_t word8, std::int32_t word12) {
    const std::uint64_t before = host::display::update_count();
    EXPECT_TRUE(host::events::post(type, word8, word12));
    EXPECT_TRUE(host::events::wait_idle());
    return host::display::update_count() - before;
  }
  static std::uint64_t press(std::int32_t key) { return send(kEMEventButton, 1, key); }
  static std::uint64_t release(std::int32_t key) { return send(kEMEventButton, 0, key); }
  // A press and its release; the release never draws.
  static std::uint64_t tap(std::int32_t key) {
    const std::uint64_t drawn = press(key);
    EXPECT_EQ(release(key), 0u) << "release of key " << key;
    return drawn;
  }

  // Returns once the main screen is up and the event loop waits (an ignored event has
  // gone through it).
  static void wait_for_event_loop() {
    ASSERT_TRUE(host::events::post(0, 0, 0));
    ASSERT_TRUE(host::events::wait_idle());
  }

  static bool wait_ended() { return host::application::wait_ended(std::chrono::seconds(30)); }
};

}  // namespace test
