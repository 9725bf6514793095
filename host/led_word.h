// The MPU's LED command word (platform/mpu.h): its fields and the word for an LED state.
// The host decodes words with these fields; the simulator's scripts name states with
// led_word(). The application builds the same word in device/led.cpp from its own
// constants, since it includes nothing of the host. Header only: no state, no link.
#pragma once
#include <cstdint>

namespace host::leds {

constexpr std::uint32_t kLedShift = 24;               // bits 31-24: the LED number
constexpr std::uint32_t kModeOneBit = 0x00010000;     // mode 1
constexpr std::uint32_t kModeZeroBit = 0x00000200;    // mode 0; also mid code 2 in mode 1
constexpr std::uint32_t kMidOne = 0x00000100;
constexpr std::uint32_t kMidTwo = 0x00000200;
constexpr std::uint32_t kLowOne = 0x00000001;
constexpr std::uint32_t kLowTwo = 0x00000002;
constexpr std::uint32_t kModeOneBits = kModeOneBit | kMidOne | kMidTwo | kLowOne | kLowTwo;

// The word that sets `led` (0..3) to mode 0, or to mode 1 with mid and low codes 0..2.
constexpr std::uint32_t led_word(int led, int mode, int mid_code = 0, int low_code = 0) {
  const std::uint32_t target = static_cast<std::uint32_t>(led) << kLedShift;
  if (mode == 0) return target | kModeZeroBit;
  const std::uint32_t mid = mid_code == 1 ? kMidOne : mid_code == 2 ? kMidTwo : 0;
  const std::uint32_t low = low_code == 1 ? kLowOne : low_code == 2 ? kLowTwo : 0;
  return target | kModeOneBit | mid | low;
}

static_assert(led_word(3, 0) == 0x03000200, "mode 0 of LED 3");
static_assert(led_word(1, 1, 2, 1) == 0x01010201, "mode 1, amber, slow blink");

}  // namespace host::leds
