// The script's names of the camera's buttons (platform/em.h), and which of them the
// key handler acts on.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/em.h"

namespace sim {

struct KeyName {
  const char* name;
  std::int32_t code;
  bool acts;  // the key handler reacts to a press of it (the exit key ends the loop instead)
};
extern const KeyName kKeyNames[11];  // lcd 1 ... exit 24, in the order of the codes

// The code of a key name; nullopt for a word that is not one.
std::optional<std::int32_t> key_code(std::string_view name);
// The script name of a code, or nullptr for a code without one.
const char* key_name(std::int32_t code);
// Whether a press of `code` can change the calculator (and so may end up in last_button).
bool key_acts(std::int32_t code);

}  // namespace sim
