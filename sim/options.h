// The command line of `plenvik`: the only code besides main that knows CLI11.
#pragma once
#include <cstdint>
#include <string>

#include "sim/run/terminal.h"

namespace sim {

struct Options {
  enum class Mode {
    Window,    // no mode: the window, or the demo headless where there is no display
    Demo,      // the built-in demo, headless (no mode and no display)
    Idle,      // headless with no events: start, then the exit key
    Events,    // --events FILE
    Type,      // --type TEXT
    Control,   // --control
    Gremlins,  // --gremlins N
    Mcp,       // --mcp
  };
  Mode mode = Mode::Window;
  bool headless = false;  // --headless, or implied by a headless-only option
  std::string events_file;
  std::string type_text;
  std::string screenshot;
  std::string record_file;
  std::string font = "DejaVu Sans";
  std::string product;
  std::uint32_t firmware = 0;
  bool product_given = false;
  bool firmware_given = false;
  bool trace = false;
  bool real_time = false;
  int zoom = 2;
  double speed = 0;  // --speed: steps a second of a script played in the window
  std::string report_file;  // --report junit FILE
  std::uint64_t gremlins = 0;
  std::uint64_t seed = 1;
  std::string animation;    // --animation FILE.webp
  int animation_zoom = 1;   // --animation-zoom N, also for the window's recordings
  bool animation_keys = false;
  bool show = false;
  terminal::ColorMode color = terminal::ColorMode::Auto;
};

// Parses the command line. Returns -1 to go on, otherwise the exit status: 0 after
// --help or --version, 2 after a one-line error on standard error.
int parse_options(int argc, const char* const* argv, Options* options);

// "X.Y.Z" or "X.Y.Z.B" (each 0..255) as X<<24 | Y<<16 | Z<<8 | B, or "0x" and 1 to 8
// hex digits. `why` says what is wrong with `text`, without naming where it came from.
bool parse_firmware(const std::string& text, std::uint32_t* revision, std::string* why);

}  // namespace sim
