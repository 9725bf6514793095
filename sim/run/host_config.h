// What the simulated camera is, and the words that name its firmware revision.
#pragma once
#include <cstdint>
#include <string>

#include "host/devices.h"
#include "host/display.h"
#include "host/glyphs.h"

namespace sim {

// What the simulated camera is. Made once from the command line (or the page) and
// handed down; prepare_host (sim/run/harness.h) applies it.
struct HostConfig {
  std::string product = host::product::kDefaultName;           // "ptid"
  std::uint32_t firmware = host::product::kDefaultFirmware;    // "fwrv"
  bool real_time = false;  // pauses and waits take wall-clock time; else a virtual clock
  std::string font = host::kDefaultFontPattern;  // the text font's pattern (ensure_font)
  int port_width = host::display::kDefaultWidth;
  int port_height = host::display::kDefaultHeight;
};

// "X.Y.Z" or "X.Y.Z.B" (each 0..255) as X<<24 | Y<<16 | Z<<8 | B, or "0x" and 1 to 8
// hex digits. `why` says what is wrong with `text`, without naming where it came from.
bool parse_firmware(const std::string& text, std::uint32_t* revision, std::string* why);

}  // namespace sim
