// The keyboard of every front end: one table from keys to the camera's buttons
// (platform/em.h) and to the front end's own actions, with the key as SDL names it (for
// SDL_GetKeyFromName) and as the browser does (KeyboardEvent.key, or .code where the
// physical key decides). Characters of the keypad come as text and are entered as the
// script's `type` enters them.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "platform/em.h"

namespace sim::camera {

enum class Action {
  Button,      // holds `code` down while the key is down
  Type,        // enters `character` as `type` does
  Screenshot,  // writes the LCD at 1:1 as PNG
  WindowShot,  // writes the whole window as PNG
  Pause,       // holds a played script before its next step, or lets it go on
  Animation,   // starts or stops recording the LCD as an animated WebP
};

struct Binding {
  const char* name;         // as the docs list it
  const char* sdl;          // SDL's name of the key; nullptr: not bound in the window
  const char* browser_key;  // KeyboardEvent.key, a letter in lower case; nullptr: none
  const char* browser_code;  // KeyboardEvent.code, when the physical key decides
  Action action;
  std::int32_t code;  // Button
  char character;     // Type
};

// In the browser F11 stays its own full screen, a played script runs at once (nothing
// for a pause to hold) and there is no WebP encoder for an animation: those keys have no
// browser column. Keypad Enter is KeyboardEvent.key "Enter" too, so its code decides.
inline constexpr std::array<Binding, 20> kBindings{{
    {"Up", "Up", "ArrowUp", nullptr, Action::Button, kEMButtonUp, 0},
    {"Left", "Left", "ArrowLeft", nullptr, Action::Button, kEMButtonLeft, 0},
    {"Right", "Right", "ArrowRight", nullptr, Action::Button, kEMButtonRight, 0},
    {"Down", "Down", "ArrowDown", nullptr, Action::Button, kEMButtonDown, 0},
    {"Enter", "Return", "Enter", nullptr, Action::Button, kEMButtonSelect, 0},
    {"Space", "Space", " ", nullptr, Action::Button, kEMButtonSelect, 0},
    {"Backspace", "Backspace", "Backspace", nullptr, Action::Button, kEMButtonDelete, 0},
    {"Delete", "Delete", "Delete", nullptr, Action::Button, kEMButtonSoftDelete, 0},
    {"Escape", "Escape", "Escape", nullptr, Action::Button, kEMButtonClear, 0},
    {"F1", "F1", "F1", nullptr, Action::Button, kEMButtonSoftSelect, 0},
    {"F2", "F2", "F2", nullptr, Action::Button, kEMButtonClear, 0},
    {"F3", "F3", "F3", nullptr, Action::Button, kEMButtonSoftDelete, 0},
    {"L", "L", "l", nullptr, Action::Button, kEMButtonLcd, 0},
    {"Q", "Q", "q", nullptr, Action::Button, kEMButtonExit, 0},
    {"keypad Enter", "Keypad Enter", nullptr, "NumpadEnter", Action::Type, 0, '='},
    {"F12", "F12", "F12", nullptr, Action::Screenshot, 0, 0},
    {"F11", "F11", nullptr, nullptr, Action::WindowShot, 0, 0},
    {"Pause", "Pause", nullptr, nullptr, Action::Pause, 0, 0},
    {"P", "P", nullptr, nullptr, Action::Pause, 0, 0},
    {"F10", "F10", nullptr, nullptr, Action::Animation, 0, 0},
}};

// The binding of a browser's key event: by its physical `code` where a binding names
// one, else by its `key` (a single letter in either case), else nullptr.
const Binding* browser_binding(std::string_view key, std::string_view code);

}  // namespace sim::camera
