#include "sim/script/keys.h"

namespace sim {

const KeyName kKeyNames[11] = {
    {"lcd", kEMButtonLcd, true},         {"clear", kEMButtonClear, true},
    {"delete", kEMButtonDelete, true},   {"delete2", kEMButtonSoftDelete, true},
    {"select", kEMButtonSelect, true},   {"up", kEMButtonUp, true},
    {"left", kEMButtonLeft, true},       {"right", kEMButtonRight, true},
    {"down", kEMButtonDown, true},       {"select2", kEMButtonSoftSelect, true},
    {"exit", kEMButtonExit, false},
};

std::optional<std::int32_t> key_code(std::string_view name) {
  for (const KeyName& key : kKeyNames) {
    if (name == key.name) return key.code;
  }
  return std::nullopt;
}

const char* key_name(std::int32_t code) {
  for (const KeyName& key : kKeyNames) {
    if (code == key.code) return key.name;
  }
  return nullptr;
}

bool key_acts(std::int32_t code) {
  for (const KeyName& key : kKeyNames) {
    if (code == key.code) return key.acts;
  }
  return false;
}

}  // namespace sim
