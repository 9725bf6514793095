// The window's keyboard: one named table from keys to the camera's buttons and to the
// window's own actions. Characters of the keypad come as text and are entered as the
// script's `type` enters them.
#pragma once
#include <SDL.h>

#include <array>
#include <cstdint>

#include "sim/camera_back.h"

namespace sim::keymap {

enum class Action {
  Button,      // holds `code` down while the key is down
  Type,        // enters `character` as `type` does
  Screenshot,  // writes the LCD at 1:1 as PNG
  WindowShot,  // writes the whole window as PNG
  Pause,       // pauses a played script, or goes on with it
};

struct Binding {
  SDL_Keycode key;
  const char* key_name;  // as the docs list it
  Action action;
  std::int32_t code;  // Button
  char character;     // Type
};

constexpr std::array<Binding, 19> kBindings{{
    {SDLK_UP, "Up", Action::Button, camera::kUp, 0},
    {SDLK_LEFT, "Left", Action::Button, camera::kLeft, 0},
    {SDLK_RIGHT, "Right", Action::Button, camera::kRight, 0},
    {SDLK_DOWN, "Down", Action::Button, camera::kDown, 0},
    {SDLK_RETURN, "Enter", Action::Button, camera::kSelect, 0},
    {SDLK_SPACE, "Space", Action::Button, camera::kSelect, 0},
    {SDLK_BACKSPACE, "Backspace", Action::Button, camera::kDelete, 0},
    {SDLK_DELETE, "Delete", Action::Button, camera::kDeleteSoft, 0},
    {SDLK_ESCAPE, "Escape", Action::Button, camera::kClear, 0},
    {SDLK_F1, "F1", Action::Button, camera::kSelectSoft, 0},
    {SDLK_F2, "F2", Action::Button, camera::kClear, 0},
    {SDLK_F3, "F3", Action::Button, camera::kDeleteSoft, 0},
    {SDLK_l, "L", Action::Button, camera::kLcdToggle, 0},
    {SDLK_q, "Q", Action::Button, camera::kExit, 0},
    {SDLK_KP_ENTER, "keypad Enter", Action::Type, 0, '='},
    {SDLK_F12, "F12", Action::Screenshot, 0, 0},
    {SDLK_F11, "F11", Action::WindowShot, 0, 0},
    {SDLK_PAUSE, "Pause", Action::Pause, 0, 0},
    {SDLK_p, "P", Action::Pause, 0, 0},
}};

// The binding of `key`, or nullptr.
inline const Binding* binding_for(SDL_Keycode key) {
  for (const Binding& binding : kBindings) {
    if (binding.key == key) return &binding;
  }
  return nullptr;
}

}  // namespace sim::keymap
