// The window's input: SDL's mouse and keyboard events handed to the camera's input rules
// (sim/camera/input.h), with SDL's keys found in the camera's key map.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <functional>

#include "sim/camera/back.h"
#include "sim/camera/input.h"
#include "sim/camera/keymap.h"

namespace sim {

// The binding of SDL key `key`, or nullptr.
const camera::Binding* binding_for(SDL_Keycode key);

class WindowInput {
 public:
  explicit WindowInput(std::function<void(const camera::Act&)> act) : input_(std::move(act)) {}

  // A click on `button` (null: beside every button).
  void mouse_down(const camera::Button* button, Uint8 which);
  void mouse_up(Uint8 which);
  void key_down(const SDL_KeyboardEvent& key);
  void key_up(const SDL_KeyboardEvent& key);
  void text_input(const char* text) { input_.text(text); }
  // Lets go of what the keyboard and the left mouse button hold.
  void focus_lost() { input_.focus_lost(); }

  bool is_held(std::int32_t code) const { return input_.is_held(code); }
  // Whether a button was pressed or released since the last call.
  bool take_changed() { return input_.take_changed(); }

 private:
  camera::Input input_;
};

}  // namespace sim
