// The camera's four status LEDs.
#pragma once
#include <stdint.h>

constexpr int kLEDInvalidArgument = -250;
constexpr int kLEDMPUFailure = -110;

extern const char* gModelString;  // "DC290"

uint8_t LEDIsSupported(int led);
int LEDSet(int led, int mode, int midCode, int lowCode);
// Copies the model name with its NUL into `buffer`; returns `buffer`.
char* LEDGetDeviceModel(char* buffer);
