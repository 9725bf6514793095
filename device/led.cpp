#include "device/led.h"

#include <string.h>

#include "platform/mpu.h"

const char* gModelString = "DC290";

namespace {
constexpr uint32_t kModeOneBit = 0x00010000;  // mode 1
constexpr uint32_t kBit9 = 0x00000200;        // mode 0; mode 1 with mid code 2
constexpr uint32_t kBit8 = 0x00000100;        // mode 1 with mid code 1
constexpr uint32_t kBit1 = 0x00000002;        // mode 1 with low code 2
constexpr uint32_t kBit0 = 0x00000001;        // mode 1 with low code 1
}  // namespace

uint8_t LEDIsSupported(int led) {
  // Negative numbers wrap to large unsigned ones and are refused with the rest.
  return static_cast<uint32_t>(led) <= 3 ? 1 : 0;
}

int LEDSet(int led, int mode, int midCode, int lowCode) {
  if (!LEDIsSupported(led)) return kLEDInvalidArgument;

  uint32_t word = static_cast<uint32_t>(led) << 24;
  uint8_t valid = 1;
  if (mode == 0) {
    word |= kBit9;
  } else if (mode == 1) {
    word |= kModeOneBit;
    switch (midCode) {
      case 0:
        break;
      case 1:
        word |= kBit8;
        break;
      case 2:
        word |= kBit9;
        break;
      default:
        valid = 0;
        break;
    }
    switch (lowCode) {
      case 0:
        break;
      case 1:
        word |= kBit0;
        break;
      case 2:
        word |= kBit1;
        break;
      default:
        valid = 0;
        break;
    }
  } else {
    valid = 0;
  }
  if (!valid) return kLEDInvalidArgument;

  return MPUSetLED(word) != 0 ? kLEDMPUFailure : 0;
}

char* LEDGetDeviceModel(char* buffer) {
  strcpy(buffer, gModelString);
  return buffer;
}
