// plenvik: the calculator on a simulated camera, in a window or headless.
#include <iostream>

#include "sim/gremlins.h"
#include "sim/headless.h"
#include "sim/options.h"
#include "sim/session.h"
#include "sim/window.h"

int main(int argc, char** argv) {
  sim::Options options;
  const int status = sim::parse_options(argc, argv, &options);
  if (status >= 0) return status;

  sim::HostConfig& config = sim::host_config();
  if (options.product_given) config.product = options.product;
  if (options.firmware_given) config.firmware = options.firmware;
  config.real_time = options.real_time;

  std::string why;
  if (options.mode == sim::Options::Mode::Gremlins) {
    if (!sim::ensure_font(options.font, &why)) {
      std::cerr << "plenvik: " << why << '\n';
      return sim::kExitTrouble;
    }
    sim::GremlinOptions gremlins;
    gremlins.events = options.gremlins;
    gremlins.seed = options.seed;
    return sim::run_gremlins(gremlins, std::cout);
  }
  if (options.mode == sim::Options::Mode::Window) {
    if (sim::window_available(&why)) {
      if (!sim::ensure_font(options.font, &why)) {
        std::cerr << "plenvik: " << why << '\n';
        return sim::kExitTrouble;
      }
      config.real_time = true;  // a person is watching
      sim::prepare_host();
      sim::WindowOptions window;
      window.zoom = options.zoom;
      window.events_file = options.events_file;
      window.record_file = options.record_file;
      return sim::run_window(window);
    }
    const bool script = !options.events_file.empty();
    std::cerr << "plenvik: no display (" << why << "): running "
              << (script ? "the script" : "the demo") << " headless\n";
    options.mode = script ? sim::Options::Mode::Events : sim::Options::Mode::Demo;
  }
  return sim::run_headless(options);
}
