#include "sim/window/input.h"

#include "sim/window/keymap.h"

namespace sim {

bool WindowInput::take_changed() {
  const bool changed = changed_;
  changed_ = false;
  return changed;
}

void WindowInput::hold(std::int32_t code) {
  if (holders_[code]++ == 0) push_({InputAction::Press, code, 0});
  changed_ = true;
}

void WindowInput::unhold(std::int32_t code) {
  auto it = holders_.find(code);
  if (it == holders_.end() || it->second == 0) return;
  if (--it->second == 0) {
    holders_.erase(it);
    push_({InputAction::Release, code, 0});
  }
  changed_ = true;
}

void WindowInput::mouse_down(const camera::Button* button, Uint8 which) {
  if (!button) return;
  const std::int32_t code = button->code;
  if (latched_.erase(code)) {
    unhold(code);  // the next click ends a right-click hold
    return;
  }
  if (which == SDL_BUTTON_RIGHT) {
    latched_.insert(code);
    hold(code);
  } else if (which == SDL_BUTTON_LEFT && mouse_code_ == 0) {
    mouse_code_ = code;
    hold(code);
  }
}

void WindowInput::mouse_up(Uint8 which) {
  if (which != SDL_BUTTON_LEFT || mouse_code_ == 0) return;
  unhold(mouse_code_);
  mouse_code_ = 0;
}

void WindowInput::key_down(const SDL_KeyboardEvent& key) {
  last_key_repeated_ = key.repeat != 0;
  if (key.repeat) return;
  const keymap::Binding* binding = keymap::binding_for(key.keysym.sym);
  if (!binding) return;
  switch (binding->action) {
    case keymap::Action::Button:
      if (keys_.emplace(key.keysym.sym, binding->code).second) hold(binding->code);
      break;
    case keymap::Action::Type:
      push_({InputAction::Type, 0, binding->character});
      break;
    case keymap::Action::Screenshot:
      push_({InputAction::Screenshot, 0, 0});
      break;
    case keymap::Action::Animation:
      push_({InputAction::Animation, 0, 0});
      break;
    case keymap::Action::WindowShot:
      window_shot_();
      break;
    case keymap::Action::Pause:
      if (pause_) pause_();
      break;
  }
}

void WindowInput::key_up(const SDL_KeyboardEvent& key) {
  auto it = keys_.find(key.keysym.sym);
  if (it == keys_.end()) return;
  const std::int32_t code = it->second;
  keys_.erase(it);
  unhold(code);
}

void WindowInput::text_input(const char* text) {
  // Text that a held key's repeat produced enters nothing, as the repeat itself.
  if (last_key_repeated_) return;
  for (const char* c = text; *c; ++c) {
    if (typeable(*c)) push_({InputAction::Type, 0, *c});
  }
}

void WindowInput::release_keyboard() {
  while (!keys_.empty()) {
    const std::int32_t code = keys_.begin()->second;
    keys_.erase(keys_.begin());
    unhold(code);
  }
}

void WindowInput::release_keys() {
  release_keyboard();
  if (mouse_code_ != 0) {
    unhold(mouse_code_);
    mouse_code_ = 0;
  }
}

}  // namespace sim
