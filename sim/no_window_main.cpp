// plenvik without a window (the Node runner, the PowerPC build): the simulator's own main
// (sim/main.cpp, compiled with its main renamed), with no window to open. Under Node the
// application's thread is a fiber, so the JavaScript side may see main return before it
// has finished: the status goes out through exit() instead.
#include <cstdlib>
#include <string>

#include "sim/run/report.h"
#include "sim/window/window.h"
#include "sim/window_module.h"

int plenvik_sim_main(int argc, char** argv);

namespace sim {

// Nothing to load: window_available says why there is no window.
bool load_window_module(std::string* /*why*/) { return true; }

bool window_available(std::string* why) {
  *why = PLENVIK_BUILD_NAME " has no window";
  return false;
}

int run_window(const WindowOptions& /*options*/, const RunOptions& /*run*/) { return kExitNoWindow; }

void catch_early_signals() {}
void release_early_signals() {}

}  // namespace sim

int main(int argc, char** argv) { std::exit(plenvik_sim_main(argc, argv)); }
