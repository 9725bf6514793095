// The X server going away under the window. Xlib then calls its I/O error handler and,
// should that return, calls exit() while the window's other threads still wait: the
// process hangs in their conditions' destructors and the recording is lost.
#pragma once
#include <functional>

namespace sim {

// From its making on, a lost X display is one line on standard error ("lost the display
// NAME"), then `end` on the thread whose X call found it gone, then exit status 3 without
// unwinding; threads that find it gone later wait for that end. `end` stops what must be
// stopped in order and returns. Once the guard is gone the line and the status remain.
// Without Xlib in the process (Wayland) it does nothing.
class LostDisplayGuard {
 public:
  explicit LostDisplayGuard(std::function<void()> end);
  ~LostDisplayGuard();  // waits for an end in progress, which does not come back
  LostDisplayGuard(const LostDisplayGuard&) = delete;
  LostDisplayGuard& operator=(const LostDisplayGuard&) = delete;
};

}  // namespace sim
