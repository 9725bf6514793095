// MPU: the camera's status LEDs.
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Hands an LED command word to the MPU:
//   bits 31-24 LED number 0..3;
//   mode 0: bit 9 set, nothing else;
//   mode 1: bit 16 set; bit 8 / bit 9 for mid code 1 / 2; bit 0 / bit 1 for low code 1 / 2.
// Returns 0 when the MPU accepted it.
int MPUSetLED(uint32_t command);

#ifdef __cplusplus
}
#endif
