// plenvik: the calculator on a simulated camera, in a window or headless.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "host/output_file.h"
#include "sim/gremlins.h"
#include "sim/headless.h"
#include "sim/options.h"
#include "sim/session.h"
#include "sim/window.h"

namespace {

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
    if (!options.record_file.empty() && !check_recording(options, &why)) {
      std::cerr << "plenvik: --record: " << why << '\n';
      return sim::kExitUsage;
    }
    const bool display = sim::window_available(&why);
    if (!display && !options.record_file.empty()) {
      std::cerr << "plenvik: --record needs the window, and there is no display (" << why
                << ")\n";
      return sim::kExitUsage;
    }
    if (display) {
      if (!sim::ensure_font(options.font, &why)) {
        std::cerr << "plenvik: " << why << '\n';
        return sim::kExitTrouble;
      }
      config.real_time = true;  // a person is watching
      sim::prepare_host();
      sim::WindowOptions window;
      window.zoom = options.zoom;
      window.speed = options.speed;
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

// Output that could not be written fails the run: one line on whichever of standard
// output and standard error still works.
int finish(int status) {
  std::cout.flush();
  errno = 0;
  const bool out_ok = std::fflush(stdout) == 0 && !std::ferror(stdout) && std::cout.good();
  const std::string out_reason = errno != 0 ? std::string(": ") + std::strerror(errno) : "";
  std::cerr.flush();
  errno = 0;
  const bool err_ok = std::fflush(stderr) == 0 && !std::ferror(stderr) && std::cerr.good();
  const std::string err_reason = errno != 0 ? std::string(": ") + std::strerror(errno) : "";
  if (out_ok && err_ok) return status;
  const std::string line = !out_ok ? "plenvik: output lost: cannot write standard output" + out_reason + "\n"
                                   : "plenvik: output lost: cannot write standard error" + err_reason + "\n";
  std::FILE* working = !err_ok ? stdout : stderr;
  if (!out_ok && !err_ok) working = nullptr;
  if (working) {
    std::clearerr(working);
    std::fputs(line.c_str(), working);
    std::fflush(working);
  }
  return sim::kExitTrouble;
}

}  // namespace

int main(int argc, char** argv) { return finish(run(argc, argv)); }
