// The window's side of the camera: SDL finds every key of the key map by its name, and
// a display that cannot be reached counts as none.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "sim/camera/keymap.h"
#include "sim/window/input.h"
#include "sim/window/window.h"

namespace {

// The table names SDL's keys as SDL_GetKeyFromName knows them: each one is found, and
// gives the binding back.
TEST(WindowKeys, EveryKeyOfTheTableIsSdlsAndFindsItsBinding) {
  std::set<SDL_Keycode> seen;
  for (const sim::camera::Binding& binding : sim::camera::kBindings) {
    ASSERT_NE(binding.sdl, nullptr) << binding.name << ": every key is the window's";
    const SDL_Keycode key = SDL_GetKeyFromName(binding.sdl);
    ASSERT_NE(key, SDLK_UNKNOWN) << binding.sdl;
    EXPECT_TRUE(seen.insert(key).second) << binding.sdl << " bound twice";
    EXPECT_EQ(sim::binding_for(key), &binding) << binding.sdl;
  }
  // The ones whose names differ from the docs', by SDL's own constants.
  EXPECT_EQ(sim::binding_for(SDLK_RETURN)->code, kEMButtonSelect);
  EXPECT_EQ(sim::binding_for(SDLK_KP_ENTER)->character, '=');
  EXPECT_EQ(sim::binding_for(SDLK_l)->code, kEMButtonLcd);
  EXPECT_EQ(sim::binding_for(SDLK_q)->code, kEMButtonExit);
  EXPECT_EQ(sim::binding_for(SDLK_p)->action, sim::camera::Action::Pause);
  EXPECT_EQ(sim::binding_for(SDLK_a), nullptr);
}

// A display that cannot be reached counts as none, rather than a window nobody sees.
TEST(WindowAvailable, SaysWhyWithoutAReachableDisplay) {
  ::unsetenv("SDL_VIDEODRIVER");
  ::unsetenv("WAYLAND_DISPLAY");
  ::unsetenv("DISPLAY");
  std::string why;
  EXPECT_FALSE(sim::window_available(&why));
  EXPECT_NE(why.find("DISPLAY"), std::string::npos) << why;

  ::setenv("DISPLAY", ":59999", 1);
  why.clear();
  EXPECT_FALSE(sim::window_available(&why));
  EXPECT_NE(why.find(":59999"), std::string::npos) << why;
  EXPECT_EQ(why.find('\n'), std::string::npos);
  ::unsetenv("DISPLAY");
}

}  // namespace
