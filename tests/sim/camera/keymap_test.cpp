// The key map: every button has a key in the window and in the browser, no key is bound
// twice, and a browser's key event finds its binding by the physical key first.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "sim/camera/keymap.h"
#include "sim/script/keys.h"
#include "sim/script/script.h"

namespace {

using sim::camera::Action;
using sim::camera::Binding;
using sim::camera::kBindings;

TEST(KeyMap, EveryKeyCodeHasAKeyInEachFrontEndAndNoKeyIsBoundTwice) {
  std::set<std::string> sdl, browser;
  for (const Binding& binding : kBindings) {
    if (binding.sdl) {
      EXPECT_TRUE(sdl.insert(binding.sdl).second) << binding.name;
    }
    if (binding.browser_key) {
      EXPECT_TRUE(browser.insert(std::string("key ") + binding.browser_key).second) << binding.name;
    }
    if (binding.browser_code) {
      EXPECT_TRUE(browser.insert(std::string("code ") + binding.browser_code).second) << binding.name;
    }
    if (binding.action == Action::Type) {
      EXPECT_TRUE(sim::typeable(binding.character)) << binding.name;
    }
  }
  for (const sim::KeyName& key : sim::kKeyNames) {
    bool window = false, page = false;
    for (const Binding& binding : kBindings) {
      if (binding.action != Action::Button || binding.code != key.code) continue;
      window = window || binding.sdl;
      page = page || binding.browser_key || binding.browser_code;
    }
    EXPECT_TRUE(window) << "no window key gives " << key.name;
    EXPECT_TRUE(page) << "no browser key gives " << key.name;
  }
}

TEST(KeyMap, BrowserEventsFindTheirBinding) {
  struct Case {
    const char* key;
    const char* code;
    const char* binding;  // the docs' name, nullptr for none
  };
  const Case cases[] = {
      {"Enter", "Enter", "Enter"},
      {"Enter", "NumpadEnter", "keypad Enter"},  // the physical key decides
      {"ArrowUp", "ArrowUp", "Up"},
      {" ", "Space", "Space"},
      {"l", "KeyL", "L"},
      {"L", "KeyL", "L"},  // Shift or Caps Lock
      {"q", "KeyQ", "Q"},
      {"Escape", "Escape", "Escape"},
      {"F12", "F12", "F12"},
      {"F11", "F11", nullptr},  // the browser's full screen
      {"F10", "F10", nullptr},
      {"p", "KeyP", nullptr},
      {"Pause", "Pause", nullptr},
      {"7", "Digit7", nullptr},  // entered as text, not bound
      {"ArrowUpX", "", nullptr},
      {"", "", nullptr},
  };
  for (const Case& c : cases) {
    const Binding* found = sim::camera::browser_binding(c.key, c.code);
    if (!c.binding) {
      EXPECT_EQ(found, nullptr) << c.key << " / " << c.code << " gives " << found->name;
      continue;
    }
    ASSERT_NE(found, nullptr) << c.key << " / " << c.code;
    EXPECT_STREQ(found->name, c.binding) << c.key << " / " << c.code;
  }
}

}  // namespace
