// plenvik: the calculator on a simulated camera, in a window or headless. The command
// line becomes values here, handed down to the front end that runs.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "host/output_file.h"
#include "sim/gremlins/gremlins.h"
#include "sim/mcp/server.h"
#include "sim/options.h"
#include "sim/run/harness.h"
#include "sim/run/headless.h"
#include "sim/run/report.h"
#include "sim/window/window.h"
#include "sim/window_module.h"
#ifndef __EMSCRIPTEN__
#include "sim/suite_options.h"  // worker processes: not in the WebAssembly runner
#endif

namespace {

sim::HostConfig host_config(const sim::Options& options) {
  sim::HostConfig config;
  if (options.product_given) config.product = options.product;
  if (options.firmware_given) config.firmware = options.firmware;
  config.real_time = options.real_time;
  return config;
}

sim::CaptureSettings capture_settings(const sim::Options& options) {
  sim::CaptureSettings capture;
  capture.zoom = options.animation_zoom;
  capture.keys = options.animation_keys;
  capture.font = options.font;
  return capture;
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
  headless.report_file = options.report_file;
#ifdef __EMSCRIPTEN__
  headless.summary = false;  // its standard streams are terminals to isatty, piped or not
#else
  headless.summary = ::isatty(STDERR_FILENO) != 0;
#endif
  headless.animation = options.animation;
  headless.capture = capture_settings(options);
  headless.show = options.show;
  headless.color = options.color;
  headless.host = host_config(options);
  return headless;
}

int run_gremlins(const sim::Options& options) {
  sim::GremlinOptions gremlins;
  gremlins.events = options.gremlins;
  gremlins.seed = options.seed;
  return sim::run_gremlins(gremlins, std::cout);
}

int run_mcp(const sim::Options& options) {
  sim::mcp::ServerOptions server;
  server.host = host_config(options);
  server.version = PLENVIK_VERSION;
  return sim::mcp::run_mcp(server, std::cin, std::cout);
}

int run_window(const sim::Options& options) {
  sim::WindowOptions window;
  window.zoom = options.zoom;
  window.events_file = options.events_file;
  window.record_file = options.record_file;
  window.capture = capture_settings(options);
  // A played script's `show` draws in the terminal the window was started from.
  window.session.show = &std::cout;
  window.session.show_colour = sim::terminal::colour_for(options.color, 1);
  window.session.show_columns = sim::terminal::columns_for(1);
  window.speed = options.speed;
  window.host = host_config(options);
  return sim::run_window(window);
}

// Runs `run` once the text font is loaded; the headless runs load it themselves, after
// their checks of the script.
int with_font(const sim::Options& options, int (*run)(const sim::Options&)) {
  std::string why;
  if (!sim::ensure_font(options.font, &why)) return sim::fail(sim::kExitTrouble, why);
  return run(options);
}

// The recording can be written, and would not replace the script being played.
bool check_recording(const sim::Options& options, std::string* why) {
  if (!host::check_output_path(options.record_file, why)) return false;
  struct stat script, record;
  if (!options.events_file.empty() && options.events_file != "-" &&
      ::stat(options.events_file.c_str(), &script) == 0 &&
      ::stat(options.record_file.c_str(), &record) == 0 && script.st_dev == record.st_dev &&
      script.st_ino == record.st_ino) {
    *why = "'" + options.record_file + "' is the script being played (--events " +
           options.events_file + ")";
    return false;
  }
  return true;
}

int run(int argc, char** argv) {
#ifndef __EMSCRIPTEN__
  if (argc > 1 && std::strcmp(argv[1], "test") == 0) return sim::run_test_command(argc - 1, argv + 1);
#endif
  sim::Options options;
  const int status = sim::parse_options(argc, argv, &options);
  if (status >= 0) return status;

  if (options.mode == sim::Options::Mode::Gremlins) return with_font(options, run_gremlins);
  if (options.mode == sim::Options::Mode::Mcp) return with_font(options, run_mcp);
  if (options.mode == sim::Options::Mode::Window) {
    // Loading the window and reaching the display take a while: a signal meanwhile is
    // kept for the window rather than killing the program half-started.
    sim::catch_early_signals();
    std::string why;
    // A window was asked for: without its module the install is broken, not the display.
    if (!sim::load_window_module(&why)) return sim::fail(sim::kExitTrouble, why);
    if (!options.record_file.empty() && !check_recording(options, &why)) {
      return sim::fail(sim::kExitUsage, "--record: " + why);
    }
    const bool display = sim::window_available(&why);
    if (!display && !options.record_file.empty()) {
      return sim::fail(sim::kExitUsage,
                       "--record needs the window, and there is no display (" + why + ")");
    }
    if (display) return with_font(options, run_window);
    const bool script = !options.events_file.empty();
    sim::report(std::string("no display (") + why + "): running " +
                (script ? "the script" : "the demo") + " headless");
    sim::release_early_signals();
    options.mode = script ? sim::Options::Mode::Events : sim::Options::Mode::Demo;
  }
  return sim::run_headless(headless_options(options));
}

// Output that could not be written fails the run: one line on whichever of standard
// output and standard error still works.
int finish(int status) {
  errno = 0;
  std::cout.flush();
  const bool out_ok = std::fflush(stdout) == 0 && !std::ferror(stdout) && std::cout.good();
  const std::string out_reason = errno != 0 ? std::string(": ") + std::strerror(errno) : "";
  errno = 0;
  std::cerr.flush();
  const bool err_ok = std::fflush(stderr) == 0 && !std::ferror(stderr) && std::cerr.good();
  const std::string err_reason = errno != 0 ? std::string(": ") + std::strerror(errno) : "";
  if (out_ok && err_ok) return status;
  if (out_ok || err_ok) {
    std::FILE* working = out_ok ? stdout : stderr;
    const std::string line =
        sim::report_line(!out_ok ? "output lost: cannot write standard output" + out_reason
                                 : "output lost: cannot write standard error" + err_reason);
    std::fputs(line.c_str(), working);
    std::fflush(working);
  }
  return sim::kExitTrouble;
}

}  // namespace

int main(int argc, char** argv) { return finish(run(argc, argv)); }
