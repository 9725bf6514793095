// The window's keyboard: one named table from keys to the camera's buttons
// (platform/em.h) and to the window's own actions. Characters of the keypad come as
// text and are entered as the script's `type` enters them.
#pragma once
#include <SDL.h>

#include <array>
#include <cstdint>

#include "platform/em.h"

namespace sim::keymap {

enum class Action {
  Button,      // holds `code` down while the key is down
  Type,        // enters `character` as `type` does
  Screenshot,  // writes the LCD at 1:1 as PNG
  WindowShot,  // writes the whole window as PNG
  Pause,       // holds a played script before its next step, or lets it go on
  Animation,   // starts or stops recording the LCD as an animated WebP
};

struct Binding {
  SDL_Keycode key;
  const char* key_name;  // as the docs list it
  Action action;
  std::int32_t code;  // Button
  char character;     // Type
};

constexpr std::array<Binding, 20> kBindings{{
    {SDLK_UP, "Up", Action::Button, kEMButtonUp, 0},
    {SDLK_LEFT, "Left", Action::Button, kEMButtonLeft, 0},
    {SDLK_RIGHT, "Right", Action::Button, kEMButtonRight, 0},
    {SDLK_DOWN, "Down", Action::Button, kEMButtonDown, 0},
    {SDLK_RETURN, "Enter", Action::Button, kEMButtonSelect, 0},
    {SDLK_SPACE, "Space", Action::Button, kEMButtonSelect, 0},
    {SDLK_BACKSPACE, "Backspace", Action::Button, kEMButtonDelete, 0},
    {SDLK_DELETE, "Delete", Action::Button, kEMButtonSoftDelete, 0},
    {SDLK_ESCAPE, "Escape", Action::Button, kEMButtonClear, 0},
    {SDLK_F1, "F1", Action::Button, kEMButtonSoftSelect, 0},
    {SDLK_F2, "F2", Action::Button, kEMButtonClear, 0},
    {SDLK_F3, "F3", Action::Button, kEMButtonSoftDelete, 0},
    {SDLK_l, "L", Action::Button, kEMButtonLcd, 0},
    {SDLK_q, "Q", Action::Button, kEMButtonExit, 0},
    {SDLK_KP_ENTER, "keypad Enter", Action::Type, 0, '='},
    {SDLK_F12, "F12", Action::Screenshot, 0, 0},
    {SDLK_F11, "F11", Action::WindowShot, 0, 0},
    {SDLK_PAUSE, "Pause", Action::Pause, 0, 0},
    {SDLK_p, "P", Action::Pause, 0, 0},
    {SDLK_F10, "F10", Action::Animation, 0, 0},
}};

// The binding of `key`, or nullptr.
inline const Binding* binding_for(SDL_Keycode key) {
  for (const Binding& binding : kBindings) {
    if (binding.key == key) return &binding;
  }
  return nullptr;
}

}  // namespace sim::keymap
