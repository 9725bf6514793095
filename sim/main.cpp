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
#include "sim/mcp/server.h"
#include "sim/options.h"
#include "sim/run/report.h"
#include "sim/window_module.h"
#ifndef __EMSCRIPTEN__
#include "sim/suite_options.h"  // worker processes: not in the WebAssembly runner
#endif

namespace {

int run_gremlins(const sim::Options& options) {
  return sim::run_gremlins(options.gremlins, std::cout);
}

int run_mcp(const sim::Options& options) {
  return sim::mcp::run_mcp(options.run, std::cin, std::cout);
}

int run_window(const sim::Options& options) {
  return sim::run_window(options.window, options.run);
}

// Runs `run` once the text font is loaded; the headless runs load it themselves, after
// their checks of the script.
int with_font(const sim::Options& options, int (*run)(const sim::Options&)) {
  std::string why;
  if (!sim::ensure_font(options.run.host.font, &why)) return sim::fail(sim::kExitTrouble, why);
  return run(options);
}

// The recording can be written, and would not replace the script being played.
bool check_recording(const sim::Options& options, std::string* why) {
  const std::string& record_file = options.window.record_file;
  const std::string& events_file = options.run.events_file;
  if (!host::check_output_path(record_file, why)) return false;
  struct stat script, record;
  if (!events_file.empty() && events_file != "-" && ::stat(events_file.c_str(), &script) == 0 &&
      ::stat(record_file.c_str(), &record) == 0 && script.st_dev == record.st_dev &&
      script.st_ino == record.st_ino) {
    *why = "'" + record_file + "' is the script being played (--events " + events_file + ")";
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

  if (options.mode == sim::Mode::Gremlins) return with_font(options, run_gremlins);
  if (options.mode == sim::Mode::Mcp) return with_font(options, run_mcp);
  if (options.mode == sim::Mode::Window) {
    // Loading the window and reaching the display take a while: a signal meanwhile is
    // kept for the window rather than killing the program half-started.
    sim::catch_early_signals();
    std::string why;
    // A window was asked for: without its module the install is broken, not the display.
    if (!sim::load_window_module(&why)) return sim::fail(sim::kExitTrouble, why);
    const bool recording = !options.window.record_file.empty();
    if (recording && !check_recording(options, &why)) {
      return sim::fail(sim::kExitUsage, "--record: " + why);
    }
    const bool display = sim::window_available(&why);
    if (!display && recording) {
      return sim::fail(sim::kExitUsage,
                       "--record needs the window, and there is no display (" + why + ")");
    }
    if (display) return with_font(options, run_window);
    const bool script = !options.run.events_file.empty();
    sim::report(std::string("no display (") + why + "): running " +
                (script ? "the script" : "the demo") + " headless");
    sim::release_early_signals();
    options.mode = script ? sim::Mode::Events : sim::Mode::Demo;
  }
#ifdef __EMSCRIPTEN__
  options.headless.summary = false;  // its standard streams are terminals to isatty, piped or not
#else
  options.headless.summary = ::isatty(STDERR_FILENO) != 0;
#endif
  return sim::run_headless(options.mode, options.headless, options.run);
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
