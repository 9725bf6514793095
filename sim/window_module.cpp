// The program's sim::window_available and sim::run_window: the window lives in a module
// of its own (plenvik-window.so beside the program, or in lib/plenvik once installed),
// loaded when a window is asked for, so that runs without one never load SDL and the
// libraries it brings. The module binds its own functions to itself, so that its
// definitions of these two are the ones it calls.
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/window/window.h"
#include "sim/window_module.h"

namespace sim {
namespace {

using Available = bool (*)(std::string*);
using Run = int (*)(const WindowOptions*, const RunOptions*);

Available available = nullptr;
Run run = nullptr;

volatile std::sig_atomic_t early_signal = 0;

void on_early_signal(int number) {
  if (early_signal != 0) {
    // A second one: the default action, once this handler returns.
    ::signal(number, SIG_DFL);
    ::raise(number);
    return;
  }
  early_signal = number;
}

// The folder of the running program, with its final '/'.
std::string program_folder() {
  char path[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "";
  const std::string program(path, static_cast<std::size_t>(length));
  return program.substr(0, program.rfind('/') + 1);
}

bool load(std::string* why) {
  if (available) return true;
  const std::string folder = program_folder();
  void* module = nullptr;
  std::vector<std::string> looked;
  std::string loaded;
  for (const char* place : {"plenvik-window.so", PLENVIK_INSTALLED_WINDOW_MODULE}) {
    const std::string path = std::filesystem::path(folder + place).lexically_normal().string();
    looked.push_back(path);
    if (::access(path.c_str(), F_OK) != 0) continue;
    module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      const char* error = ::dlerror();
      *why = "cannot load the window's module " + path + ": " + (error ? error : "unknown error");
      return false;
    }
    loaded = path;
    break;
  }
  if (!module) {
    *why = "the window's module is missing: looked for " + looked[0];
    for (std::size_t i = 1; i < looked.size(); ++i) {
      *why += (i + 1 == looked.size() ? " and " : ", ") + looked[i];
    }
    return false;
  }
  available = reinterpret_cast<Available>(::dlsym(module, "plenvik_window_available"));
  run = reinterpret_cast<Run>(::dlsym(module, "plenvik_run_window"));
  if (!available || !run) {
    available = nullptr;
    *why = "the window's module " + loaded + " lacks its entry points";
    return false;
  }
  return true;
}

}  // namespace

void catch_early_signals() {
  struct sigaction action {};
  action.sa_handler = on_early_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

void release_early_signals() {
  ::signal(SIGINT, SIG_DFL);
  ::signal(SIGTERM, SIG_DFL);
  if (early_signal != 0) ::raise(early_signal);
}

bool load_window_module(std::string* why) { return load(why); }

bool window_available(std::string* why) { return load(why) && available(why); }

int run_window(const WindowOptions& options, const RunOptions& run_options) {
  std::string why;
  if (!load(&why)) return kExitNoWindow;
  WindowOptions with = options;
  with.early_signal = &early_signal;
  return run(&with, &run_options);
}

}  // namespace sim
