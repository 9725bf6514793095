// Script lines written by the simulator: an event record as the script would post it, a
// command as a recording keeps it, and the text of a hash.
#pragma once
#include <cstdint>
#include <string>

#include "sim/script/script.h"

namespace sim {

// The key's script name, or its code in decimal.
std::string key_word(std::int32_t code);

// "press KEY" or "release KEY" for a button event with state 1 or 0, else
// "raw TYPE W8 W12"; a script line that posts the same record.
std::string event_line(std::uint16_t type, std::int32_t word8, std::int32_t word12);

// A command that posts records as a recording writes it (press, release, tap, raw,
// type); empty for one that posts none, and for presses of the exit key, which a
// headless replay presses itself when the script runs out.
std::string recorded_line(const Command& command);

// Text of a hash in scripts and messages: 0x and 16 lower-case hex digits.
std::string hash_text(std::uint64_t hash);

}  // namespace sim
