// The built-in demo: a few expressions typed on the keypad, for a first look.
#pragma once

namespace sim {

extern const char* const kDemoScript;       // in the script language
extern const char* const kDemoScreenshot;   // where the demo writes the LCD

}  // namespace sim
