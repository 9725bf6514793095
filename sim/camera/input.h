// The rules of every front end's input: clicks on the camera's buttons and keys of the
// key map, turned into presses and releases of buttons. A button is pressed while anyone
// holds it (a key, the primary pointer, a right click) and released when the last lets
// go; a key held down acts once.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "sim/camera/back.h"
#include "sim/camera/keymap.h"

namespace sim::camera {

// What the input asks of the front end.
struct Act {
  enum Kind {
    Press,
    Release,
    Type,
    Do,  // one of the front end's own actions (Screenshot, WindowShot, Pause, Animation)
  } kind = Press;
  std::int32_t code = 0;  // Press, Release
  char character = 0;     // Type
  Action action = Action::Button;  // Do
};

// Which pointer button went down: the primary (the left mouse button, a touch), the
// secondary (the right one, which latches) or another.
enum class Pointer { Primary, Secondary, Other };

class Input {
 public:
  explicit Input(std::function<void(const Act&)> act) : act_(std::move(act)) {}

  // A pointer went down on `button` (null: beside every button). `pointer` names it
  // until it goes up: the primary's hold lasts until pointer_up() with the same name.
  void pointer_down(const Button* button, Pointer which, int pointer);
  void pointer_up(int pointer);
  // A key went down with `binding` (null: none). `key` names the physical key until
  // its release; `repeat` is the system's repeat of a key held down. Returns whether
  // the key was taken (bound, or a character the keypad enters).
  bool key_down(const Binding* binding, std::string_view key, bool repeat);
  // For a front end whose characters come with the key (the browser): a key without a
  // binding that is one character `type` enters enters it.
  bool key_down(const Binding* binding, std::string_view key, bool repeat,
                std::string_view text);
  void key_up(std::string_view key);
  // Characters typed (the window's text input, after the key that made them).
  void text(std::string_view text);
  // Lets go of what the keyboard and the primary pointer hold: their releases now go
  // elsewhere. A right-click hold stays.
  void focus_lost();
  // Forgets every hold without a release (the application was started afresh).
  void forget();

  bool is_held(std::int32_t code) const { return holders_.count(code) != 0; }
  // Whether a button was pressed or released since the last call.
  bool take_changed();

 private:
  void hold(std::int32_t code);
  void unhold(std::int32_t code);

  std::function<void(const Act&)> act_;
  std::map<std::int32_t, int> holders_;  // buttons held down, by how many holders
  std::int32_t pointer_code_ = 0;        // held by the primary pointer
  int pointer_ = 0;                      // which pointer that is
  std::set<std::int32_t> latched_;       // held by a right click until the next click
  std::map<std::string, std::int32_t, std::less<>> keys_;  // held by keys, by key
  bool last_key_repeated_ = false;  // the key-down that text follows was a repeat
  bool changed_ = false;
};

}  // namespace sim::camera
