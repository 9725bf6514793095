// plenvik: the calculator on a simulated camera, in a window or headless. The command
// line becomes values here, handed down to the front end that runs.
#include <iostream>

#include "sim/gremlins/gremlins.h"
#include "sim/options.h"
#include "sim/run/harness.h"
#include "sim/run/headless.h"
#include "sim/run/report.h"
#include "sim/window/window.h"

namespace {

sim::HostConfig host_config(const sim::Options& options) {
  sim::HostConfig config;
  if (options.product_given) config.product = options.product;
  if (options.firmware_given) config.firmware = options.firmware;
  config.real_time = options.real_time;
  return config;
}

sim::HeadlessOptions headless_options(const sim::Options& options) {
  using Mode = sim::HeadlessOptions::Mode;
  sim::HeadlessOptions headless;
  switch (options.mode) {
    case sim::Options::Mode::Events: headless.mode = Mode::Events; break;
    case sim::Options::Mode::Type: headless.mode = Mode::Type; break;
    case sim::Options::Mode::Demo: headless.mode = Mode::Demo; break;
    case sim::Options::Mode::Control: headless.mode = Mode::Control; break;
    default: headless.mode = Mode::Idle; break;
  }
  headless.events_file = options.events_file;
  headless.type_text = options.type_text;
  headless.screenshot = options.screenshot;
  headless.font = options.font;
  headless.trace = options.trace;
  headless.host = host_config(options);
  return headless;
}

int run_gremlins(const sim::Options& options) {
  std::string why;
  if (!sim::ensure_font(options.font, &why)) return sim::fail(sim::kExitTrouble, why);
  sim::GremlinOptions gremlins;
  gremlins.events = options.gremlins;
  gremlins.seed = options.seed;
  return sim::run_gremlins(gremlins, std::cout);
}

int run_window(const sim::Options& options) {
  std::string why;
  if (!sim::ensure_font(options.font, &why)) return sim::fail(sim::kExitTrouble, why);
  sim::WindowOptions window;
  window.zoom = options.zoom;
  window.events_file = options.events_file;
  window.record_file = options.record_file;
  window.host = host_config(options);
  return sim::run_window(window);
}

}  // namespace

int main(int argc, char** argv) {
  sim::Options options;
  const int status = sim::parse_options(argc, argv, &options);
  if (status >= 0) return status;

  if (options.mode == sim::Options::Mode::Gremlins) return run_gremlins(options);
  if (options.mode == sim::Options::Mode::Window) {
    std::string why;
    if (sim::window_available(&why)) return run_window(options);
    const bool script = !options.events_file.empty();
    sim::report(std::string("no display (") + why + "): running " +
                (script ? "the script" : "the demo") + " headless");
    options.mode = script ? sim::Options::Mode::Events : sim::Options::Mode::Demo;
  }
  return sim::run_headless(headless_options(options));
}
