// The built-in demo: a few expressions typed on the keypad, for a first look.
#pragma once
#include <iosfwd>
#include <string>

#include "sim/run/player.h"
#include "sim/run/session.h"
#include "sim/script/script.h"

namespace sim {

extern const char* const kDemoScript;       // in the script language
extern const char* const kDemoScreenshot;   // where the demo writes the LCD

// A shell command that plays the demo's every step with --trace, made from its script.
std::string demo_replay_command();

// Plays the demo's `script` on `session`, each step also through `show`, with a line on
// `out` for each of what it entered and showed. The exit status, `error` saying why.
int run_demo(Session& session, const Script& script, std::ostream& out, PlayerHook* show,
             std::string* error);

}  // namespace sim
