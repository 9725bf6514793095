// Host side of the LCD controller, the product information and the MPU's LEDs.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace host::lcd {
bool enabled();  // the LCD controller is on (off until the application enables it)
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
}  // namespace host::leds
