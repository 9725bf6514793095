// The window's input: mouse clicks on the camera's buttons and keys of the key map,
// turned into presses and releases of buttons. A button is pressed while anyone holds
// it (a key, the left mouse button, a right click) and released when the last lets go.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>

#include "sim/window/camera_back.h"
#include "sim/window/feeder.h"

namespace sim {

class WindowInput {
 public:
  // `push` hands an action to the feeder; `window_shot` writes the whole window; `pause`
  // holds or goes on with the played script.
  WindowInput(std::function<void(const InputAction&)> push, std::function<void()> window_shot,
              std::function<void()> pause = {})
      : push_(std::move(push)), window_shot_(std::move(window_shot)), pause_(std::move(pause)) {}

  // A click on `button` (null: beside every button).
  void mouse_down(const camera::Button* button, Uint8 which);
  void mouse_up(Uint8 which);
  void key_down(const SDL_KeyboardEvent& key);
  void key_up(const SDL_KeyboardEvent& key);
  void text_input(const char* text);
  // Lets go of what the keyboard holds (its releases now go elsewhere).
  void release_keyboard();
  // Lets go of what the keyboard and the left mouse button hold.
  void release_keys();

  bool is_held(std::int32_t code) const { return holders_.count(code) != 0; }
  // Whether a button was pressed or released since the last call.
  bool take_changed();

 private:
  void hold(std::int32_t code);
  void unhold(std::int32_t code);

  std::function<void(const InputAction&)> push_;
  std::function<void()> window_shot_;
  std::function<void()> pause_;
  std::map<std::int32_t, int> holders_;       // buttons held down, by how many holders
  std::int32_t mouse_code_ = 0;               // held by the left mouse button
  std::set<std::int32_t> latched_;            // held by a right click until the next click
  std::map<SDL_Keycode, std::int32_t> keys_;  // held by keys of the keyboard
  bool last_key_repeated_ = false;  // the key-down that text input follows was a repeat
  bool changed_ = false;
};

}  // namespace sim
