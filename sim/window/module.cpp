// The window's entry points when it is built as a module of its own (plenvik-window.so),
// which the program loads only when a window is asked for: SDL and the libraries it
// brings are then loaded with it, and runs without a window never load them.
#include <string>

#include "sim/window/window.h"

extern "C" {

__attribute__((visibility("default"))) bool plenvik_window_available(std::string* why) {
  return sim::window_available(why);
}

__attribute__((visibility("default"))) int plenvik_run_window(const sim::WindowOptions* options,
                                                              const sim::RunOptions* run) {
  return sim::run_window(*options, *run);
}

}  // extern "C"
