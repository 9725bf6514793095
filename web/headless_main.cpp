// plenvik --headless under Node: the same options, output and exit statuses.
#include <cstdlib>
#include <iostream>

#include "sim/gremlins.h"
#include "sim/headless.h"
#include "sim/options.h"
#include "sim/session.h"

namespace {

int run(int argc, char** argv) {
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
    const bool script = !options.events_file.empty();
    std::cerr << "plenvik: no display (the WebAssembly build has no window): running "
              << (script ? "the script" : "the demo") << " headless\n";
    options.mode = script ? sim::Options::Mode::Events : sim::Options::Mode::Demo;
  }
  return sim::run_headless(options);
}

}  // namespace

// The application's thread is a fiber here, so main may be resumed after the JavaScript
// side has already seen it return: the status goes out through exit().
int main(int argc, char** argv) { std::exit(run(argc, argv)); }
