/*
 * Counts the holders of each button, so that keys, the primary pointer and right clicks can hold
 * the same one together. hold() and unhold() keep the count and call `act_` only when it leaves or
 * reaches zero. `keys_`, `pointer_code_` and `latched_` remember who holds what, so that a later
 * release finds its code.
 */
#include "sim/camera/input.h"

#include "sim/script/script.h"

namespace sim::camera {

bool Input::take_changed() {
  const bool changed = changed_;
  changed_ = false;
  return changed;
}

void Input::hold(std::int32_t code) {
  // Enter and Space both give Select: with both down the count goes 0, 1, 2, and only the first
  // step sends a Press.
  if (holders_[code]++ == 0) act_({Act::Press, code, 0});
  changed_ = true;
}

void Input::unhold(std::int32_t code) {
  auto it = holders_.find(code);
  // A code nobody holds is left alone, so the count cannot fall below zero.
  if (it == holders_.end() || it->second == 0) return;
  if (--it->second == 0) {
    holders_.erase(it);
    act_({Act::Release, code, 0});
  }
  changed_ = true;
}

void Input::pointer_down(const Button* button, Pointer which, int pointer) {
  if (!button) return;
  const std::int32_t code = button->code;
  if (latched_.erase(code)) {
    unhold(code);  // the next click ends a right-click hold
    return;
  }
  if (which == Pointer::Secondary) {
    latched_.insert(code);
    hold(code);
  } else if (which == Pointer::Primary && pointer_code_ == 0) {
    // Code 0 stands for no hold, so a second primary touch is ignored until the first is lifted.
    pointer_code_ = code;
    pointer_ = pointer;
    hold(code);
  }
}

void Input::pointer_up(int pointer) {
  if (pointer_code_ == 0 || pointer != pointer_) return;
  unhold(pointer_code_);
  pointer_code_ = 0;
}

bool Input::key_down(const Binding* binding, std::string_view key, bool repeat) {
  // Set for unbound keys too, as text() relies on it.
  last_key_repeated_ = repeat;
  if (!binding) return false;
  if (repeat) return true;
  switch (binding->action) {
    case Action::Button:
      // A key already in the map adds no second holder.
      if (keys_.emplace(std::string(key), binding->code).second) hold(binding->code);
      break;
    case Action::Type:
      act_({Act::Type, 0, binding->character});
      break;
    default:
      act_({Act::Do, 0, 0, binding->action});
      break;
  }
  return true;
}

bool Input::key_down(const Binding* binding, std::string_view key, bool repeat,
                     std::string_view typed) {
  if (key_down(binding, key, repeat)) return true;
  if (typed.size() != 1 || !typeable(typed[0])) return false;
  text(typed);
  return true;
}

void Input::key_up(std::string_view key) {
  auto it = keys_.find(key);
  if (it == keys_.end()) return;
  const std::int32_t code = it->second;
  keys_.erase(it);
  unhold(code);
}

void Input::text(std::string_view typed) {
  // Text that a held key's repeat produced enters nothing, as the repeat itself.
  if (last_key_repeated_) return;
  for (const char c : typed) {
    if (typeable(c)) act_({Act::Type, 0, c});
  }
}

void Input::focus_lost() {
  while (!keys_.empty()) {
    // Copied before the erase destroys the entry.
    const std::int32_t code = keys_.begin()->second;
    keys_.erase(keys_.begin());
    unhold(code);
  }
  if (pointer_code_ != 0) {
    unhold(pointer_code_);
    pointer_code_ = 0;
  }
}

void Input::forget() {
  holders_.clear();
  latched_.clear();
  keys_.clear();
  pointer_code_ = 0;
  last_key_repeated_ = false;
  changed_ = true;
}

}  // namespace sim::camera
