/*
 * Turns event records, commands and hashes into script text. event_line and recorded_line choose a
 * readable form where one exists and share raw_line for the rest; both spell keys through
 * key_word, which falls back to the decimal code.
 */
#include "sim/script/lines.h"

#include <cinttypes>
#include <cstdio>

#include "platform/em.h"
#include "sim/script/keys.h"

namespace sim {
namespace {

std::string raw_line(std::uint16_t type, std::int32_t word8, std::int32_t word12) {
  return "raw " + std::to_string(type) + " " + std::to_string(word8) + " " +
         std::to_string(word12);
}

}  // namespace

std::string key_word(std::int32_t code) {
  const char* name = key_name(code);
  return name ? name : std::to_string(code);
}

std::string event_line(std::uint16_t type, std::int32_t word8, std::int32_t word12) {
  // A button state other than 0 or 1, such as 2, has no word and stays raw.
  if (type == kEMEventButton && (word8 == 0 || word8 == 1)) {
    return std::string(word8 ? "press " : "release ") + key_word(word12);
  }
  return raw_line(type, word8, word12);
}

std::string recorded_line(const Command& command) {
  switch (command.kind) {
    case CommandKind::Press:
    case CommandKind::Release:
    case CommandKind::Tap: {
      if (command.key == kEMButtonExit) return "";
      const char* word = command.kind == CommandKind::Press     ? "press"
                         : command.kind == CommandKind::Release ? "release"
                                                                : "tap";
      return std::string(word) + " " + key_word(command.key);
    }
    case CommandKind::Raw:
      // word8 is not looked at, so raw presses and releases of the exit key are both dropped.
      if (command.event_type == kEMEventButton && command.word12 == kEMButtonExit) return "";
      return raw_line(command.event_type, command.word8, command.word12);
    case CommandKind::Type:
      return "type " + command.text;
    default:
      return "";
  }
}

std::string hash_text(std::uint64_t hash) {
  char text[24];
  // 255 becomes 0x00000000000000ff: 18 characters and the terminator, within the 24 bytes.
  std::snprintf(text, sizeof text, "0x%016" PRIx64, hash);
  return text;
}

}  // namespace sim
