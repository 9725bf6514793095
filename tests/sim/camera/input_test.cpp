// The input rules every front end follows: a button is pressed while anyone holds it and
// released when the last lets go; a right click latches it until the next click on it;
// a key held down acts once; losing the focus lets go of the keys and the primary pointer.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "sim/camera/input.h"

namespace {

using sim::camera::Act;
using sim::camera::Pointer;

const sim::camera::Button* button(int code) {
  for (const auto& b : sim::camera::kButtons) {
    if (b.code == code) return &b;
  }
  return nullptr;
}

// The binding with the docs' name `name` ('_' for a space), nullptr for "none".
const sim::camera::Binding* binding(std::string name) {
  for (char& c : name) c = c == '_' ? ' ' : c;
  for (const auto& b : sim::camera::kBindings) {
    if (name == b.name) return &b;
  }
  return nullptr;
}

std::string describe(const Act& act) {
  switch (act.kind) {
    case Act::Press: return "press " + std::to_string(act.code);
    case Act::Release: return "release " + std::to_string(act.code);
    case Act::Type: return std::string("type ") + act.character;
    case Act::Do:
      switch (act.action) {
        case sim::camera::Action::Screenshot: return "screenshot";
        case sim::camera::Action::WindowShot: return "window shot";
        case sim::camera::Action::Pause: return "pause";
        case sim::camera::Action::Animation: return "animation";
        default: return "do ?";
      }
  }
  return "?";
}

// Runs `events` (separated by ';'): "pd CODE P|S|O ID" a pointer down on the button of
// CODE (0: beside every button), "pu ID", "kd NAME [r]" a key down (r: a repeat),
// "ku NAME", "kt TEXT [r]" a browser's key without a binding that comes with TEXT,
// "tx TEXT", "fl" the focus lost, "forget". The acts, joined by ", ".
std::string run(const std::string& events) {
  std::vector<std::string> acts;
  sim::camera::Input input([&](const Act& act) { acts.push_back(describe(act)); });
  std::istringstream list(events);
  std::string event;
  while (std::getline(list, event, ';')) {
    std::istringstream words(event);
    std::string verb, a, b, c;
    words >> verb >> a >> b >> c;
    if (verb == "pd") {
      const Pointer which = b == "P" ? Pointer::Primary : b == "S" ? Pointer::Secondary : Pointer::Other;
      input.pointer_down(button(std::stoi(a)), which, std::stoi(c));
    } else if (verb == "pu") {
      input.pointer_up(std::stoi(a));
    } else if (verb == "kd") {
      input.key_down(binding(a), a, b == "r");
    } else if (verb == "ku") {
      input.key_up(a);
    } else if (verb == "kt") {
      input.key_down(nullptr, "k" + a, b == "r", a);
    } else if (verb == "tx") {
      input.text(a);
    } else if (verb == "fl") {
      input.focus_lost();
    } else if (verb == "forget") {
      input.forget();
    } else if (!verb.empty()) {
      ADD_FAILURE() << "unknown event " << event;
    }
  }
  std::string out;
  for (const std::string& act : acts) out += (out.empty() ? "" : ", ") + act;
  return out;
}

TEST(Input, TurnsEventsIntoPressesAndReleases) {
  struct Case {
    const char* events;
    const char* acts;
  };
  const Case cases[] = {
      {"pd 20 P 1; pu 1", "press 20, release 20"},
      {"pd 0 P 1; pu 1", ""},                        // beside every button
      {"pd 20 P 1; pu 2", "press 20"},               // another pointer's release
      {"pd 20 P 1; pd 21 P 2; pu 2; pu 1", "press 20, release 20"},  // one primary hold
      {"pd 18 O 2; pu 2", ""},                       // a middle click holds nothing
      // A right click holds until the next click on the button, whichever it is.
      {"pd 18 S 3; pu 3; pd 18 P 1; pu 1", "press 18, release 18"},
      {"pd 18 S 3; pd 18 O 2", "press 18, release 18"},
      {"pd 20 S 3; pd 21 P 1; pu 1; pd 20 P 1", "press 20, press 21, release 21, release 20"},
      // Two holders of one button: released when the last lets go.
      {"kd Enter; pd 11 P 1; pu 1; ku Enter", "press 11, release 11"},
      {"kd Enter; kd Space; ku Enter; ku Space", "press 11, release 11"},
      // A key held down acts once; its repeat's text enters nothing.
      {"kd Up; kd Up r; kd Up r; ku Up", "press 18, release 18"},
      {"kd none; tx 7; kd none r; tx 7", "type 7"},
      {"tx l7=x", "type 7, type ="},
      {"ku Up", ""},
      {"kt 7; kt 7 r; kt x", "type 7"},
      {"kd keypad_Enter; kd F12; kd F11; kd P; kd Pause; kd F10",
       "type =, screenshot, window shot, pause, pause, animation"},
      {"kd F12 r", ""},
      // The focus lost lets go of the keys and the primary pointer; a latch stays.
      {"kd Up; pd 20 P 1; pd 21 S 3; fl", "press 18, press 20, press 21, release 18, release 20"},
      {"pd 20 P 1; fl; pu 1; ku Up; pd 20 P 1", "press 20, release 20, press 20"},
      {"kd Up; forget; ku Up; pd 18 P 1", "press 18, press 18"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.events), c.acts) << c.events;
}

TEST(Input, SaysWhichKeysItTookAndWhatIsHeld) {
  sim::camera::Input input([](const Act&) {});
  EXPECT_TRUE(input.key_down(binding("Up"), "ArrowUp", false, "ArrowUp"));
  EXPECT_TRUE(input.key_down(binding("Up"), "ArrowUp", true, "ArrowUp"));
  EXPECT_TRUE(input.key_down(nullptr, "Digit7", false, "7"));
  EXPECT_FALSE(input.key_down(nullptr, "KeyX", false, "x"));
  EXPECT_FALSE(input.key_down(nullptr, "Tab", false, "Tab"));
  EXPECT_TRUE(input.is_held(kEMButtonUp));
  EXPECT_TRUE(input.take_changed());
  EXPECT_FALSE(input.take_changed());
  input.key_up("ArrowUp");
  EXPECT_FALSE(input.is_held(kEMButtonUp));
  EXPECT_TRUE(input.take_changed());
}

}  // namespace
