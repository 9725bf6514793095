#include "sim/run/demo.h"

#include <sstream>

namespace sim {

const char* const kDemoScript =
    "# Typed on the keypad, as a user walks the highlight and presses select.\n"
    "type 12.5*4=\n"
    "type -8=\n"
    "tap clear\n"
    "type 1+2*3-4*5=\n"
    "type /3=\n";

const char* const kDemoScreenshot = "plenvik-demo.png";

std::string demo_replay_command() {
  std::string command = "printf '%s\\n'";
  std::istringstream lines(kDemoScript);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line[0] != '#') command += " '" + line + "'";
  }
  return command + " | plenvik --headless --events - --trace";
}

}  // namespace sim
