#include "sim/camera/keymap.h"

#include <cctype>
#include <string>

namespace sim::camera {

const Binding* browser_binding(std::string_view key, std::string_view code) {
  for (const Binding& binding : kBindings) {
    if (binding.browser_code && code == binding.browser_code) return &binding;
  }
  // A letter comes in upper case with Shift or Caps Lock: the same key.
  std::string folded(key);
  if (folded.size() == 1) {
    folded[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(folded[0])));
  }
  for (const Binding& binding : kBindings) {
    if (binding.browser_key && folded == binding.browser_key) return &binding;
  }
  return nullptr;
}

}  // namespace sim::camera
