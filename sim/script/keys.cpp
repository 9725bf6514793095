/*
 * Linear scans of one fixed table link button words and their codes in both directions. key_code
 * goes from word to code, key_name and key_acts from code to row, and the first matching row wins.
 * Unknown input gives nullopt, nullptr or false, so callers supply their own fallback or message.
 */
#include "sim/script/keys.h"

#include <array>
#include <iterator>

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
  // The names with their lengths, so that a word is matched without strlen.
  static const auto names = [] {
    std::array<std::string_view, std::size(kKeyNames)> n{};
    for (std::size_t i = 0; i < n.size(); ++i) n[i] = kKeyNames[i].name;
    return n;
  }();
  // The match is exact and case-sensitive; names[i] and kKeyNames[i] share the index.
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (name == names[i]) return kKeyNames[i].code;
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
