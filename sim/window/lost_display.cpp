#include "sim/window/lost_display.h"

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "sim/run/report.h"

namespace sim {
namespace {

// Xlib's types, without its headers: SDL loads the library itself, and a handler takes
// the display, which is only passed through here.
using IOErrorHandler = int (*)(void* display);
using SetIOErrorHandler = IOErrorHandler (*)(IOErrorHandler handler);

std::mutex end_mutex;  // held while `end` runs, so that the guard outlives it
std::function<void()> end_hook;
std::atomic<bool> lost{false};

int on_io_error(void* /*display*/) {
  if (lost.exchange(true)) {
    // Another thread is ending the process; returning would let Xlib call exit().
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  const char* name = std::getenv("DISPLAY");
  report(std::string("lost the display ") + (name && *name ? name : "") +
         ": the window is gone");
  {
    std::lock_guard<std::mutex> lock(end_mutex);
    if (end_hook) end_hook();
  }
  std::fflush(nullptr);
  std::_Exit(kExitTrouble);
}

// The library SDL loaded, if it did; RTLD_NOLOAD loads nothing new.
SetIOErrorHandler xlib_setter() {
  void* xlib = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!xlib) return nullptr;
  auto set = reinterpret_cast<SetIOErrorHandler>(::dlsym(xlib, "XSetIOErrorHandler"));
  ::dlclose(xlib);  // SDL's own reference keeps it loaded
  return set;
}

}  // namespace

LostDisplayGuard::LostDisplayGuard(std::function<void()> end) {
  {
    std::lock_guard<std::mutex> lock(end_mutex);
    end_hook = std::move(end);
  }
  if (SetIOErrorHandler set = xlib_setter()) set(&on_io_error);
}

LostDisplayGuard::~LostDisplayGuard() {
  std::lock_guard<std::mutex> lock(end_mutex);
  end_hook = nullptr;
}

}  // namespace sim
