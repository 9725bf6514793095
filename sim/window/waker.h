// Wakes the window's loop from any thread with an SDL user event.
#pragma once
#include <SDL.h>

#include <atomic>

namespace sim {

// One wake-up in SDL's queue at a time, since the window reads the whole state on each.
struct Waker {
  std::atomic<Uint32> event{0};  // the user event to push; 0 until the window has one
  std::atomic<bool> pending{false};

  void wake() {
    if (pending.exchange(true)) return;
    SDL_Event e{};
    e.type = event.load();
    if (e.type != 0) SDL_PushEvent(&e);
  }
  // Called before the state is read, so that a change after the read wakes again.
  void taken() { pending = false; }
};

}  // namespace sim
