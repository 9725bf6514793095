// The built-in demo: a few expressions typed on the keypad, for a first look.
#pragma once
#include <string>

namespace sim {

extern const char* const kDemoScript;       // in the script language
extern const char* const kDemoScreenshot;   // where the demo writes the LCD

// A shell command that plays the demo's every step with --trace, made from its script.
std::string demo_replay_command();

}  // namespace sim
