/*
 * Turns SDL key codes and mouse button numbers into the camera's bindings and pointers and passes
 * them to input_. Key presses and releases both look up their key through binding_for(), so both
 * name it by the same table entry.
 */
#include "sim/window/input.h"

#include <array>
#include <cstddef>

namespace sim {

const camera::Binding* binding_for(SDL_Keycode key) {
  // SDL's keys of the table, looked up by name once.
  static const auto keys = [] {
    // Entry i belongs to kBindings[i]. A null name, or one SDL does not know, leaves SDLK_UNKNOWN
    // in its place so the indexes stay aligned.
    std::array<SDL_Keycode, camera::kBindings.size()> found{};
    for (std::size_t i = 0; i < found.size(); ++i) {
      const char* name = camera::kBindings[i].sdl;
      found[i] = name ? SDL_GetKeyFromName(name) : SDLK_UNKNOWN;
    }
    return found;
  }();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // Without the SDLK_UNKNOWN test, a key SDL cannot identify would match the first entry that
    // has no SDL key.
    if (keys[i] != SDLK_UNKNOWN && keys[i] == key) return &camera::kBindings[i];
  }
  return nullptr;
}

namespace {

camera::Pointer pointer_of(Uint8 which) {
  return which == SDL_BUTTON_LEFT    ? camera::Pointer::Primary
         : which == SDL_BUTTON_RIGHT ? camera::Pointer::Secondary
                                     : camera::Pointer::Other;
}

}  // namespace

void WindowInput::mouse_down(const camera::Button* button, Uint8 which) {
  input_.pointer_down(button, pointer_of(which), which);
}

void WindowInput::mouse_up(Uint8 which) { input_.pointer_up(which); }

// One binding a key: its SDL name stands for the key until its release.
void WindowInput::key_down(const SDL_KeyboardEvent& key) {
  const camera::Binding* binding = binding_for(key.keysym.sym);
  input_.key_down(binding, binding ? binding->sdl : "", key.repeat != 0);
}

void WindowInput::key_up(const SDL_KeyboardEvent& key) {
  const camera::Binding* binding = binding_for(key.keysym.sym);
  if (binding) input_.key_up(binding->sdl);
}

}  // namespace sim
