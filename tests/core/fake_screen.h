// Records the drawing and LCD calls the key handler makes, in order.
#pragma once
#include <string>

// One letter per call: 'c' Update_calc_numbers, 'k' Update_display,
// 'u' GMNUpdateDisplayPort, 'E' LMEnableLCDController, 'D' LMDisableLCDController.
extern std::string fake_calls;
