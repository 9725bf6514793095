// Host side of the LCD controller, the product information and the MPU's LEDs.
#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace host::lcd {
bool enabled();  // the LCD controller is on (off until the application enables it)
bool enabled_once();  // the application has enabled it since the last reset
void reset();
}  // namespace host::lcd

namespace host::product {
inline constexpr const char* kDefaultName = "KODAK DC290 Zoom Digital Camera";
constexpr std::uint32_t kDefaultFirmware = 0x01000400;  // 1.0.4
void set_name(const std::string& name);  // "ptid"
void set_firmware(std::uint32_t revision);  // "fwrv"
void reset();
}  // namespace host::product

namespace host::leds {
struct Led {
  bool set = false;            // the MPU has been told something for this LED
  std::uint32_t word = 0;      // the last command word accepted for it
  int mode = 0;                // 0 or 1
  int mid_code = 0;            // mode 1: 0..2
  int low_code = 0;            // mode 1: 0..2
};
std::array<Led, 4> state();
std::vector<std::uint32_t> words();  // every word handed to MPUSetLED, in order
void set_fails(int status);  // MPUSetLED returns `status` (0: works)
void reset();

// How an LED looks. Mode 0 is off. Mode 1: the mid code picks the colour (0 off,
// 1 green, 2 amber), the low code the pattern (0 steady, 1 slow blink, 2 fast blink).
enum class Color { Off, Green, Amber };
enum class Blink { Steady, Slow, Fast };
struct Look {
  Color color = Color::Off;
  Blink blink = Blink::Steady;
  bool operator==(const Look& other) const {
    return color == other.color && blink == other.blink;
  }
};
Look look(const Led& led);
// How often a blinking LED repeats: a second for a slow blink, a quarter second for a
// fast one. It is on for the first half of each period.
constexpr std::chrono::milliseconds blink_period(Blink blink) {
  return std::chrono::milliseconds(blink == Blink::Fast ? 250 : 1000);
}
// Whether the LED is lit at `time` (for a blinking one, in the first half of its period).
bool lit(const Look& look, std::chrono::nanoseconds time);
}  // namespace host::leds
