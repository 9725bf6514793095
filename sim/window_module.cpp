#include "sim/window_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>

namespace sim {
namespace {

using Available = bool (*)(std::string*);
using Run = int (*)(const WindowOptions*);

Available available = nullptr;
Run run = nullptr;

// The folder of the running program, with its final '/'.
std::string program_folder() {
  char path[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "";
  const std::string program(path, static_cast<std::size_t>(length));
  return program.substr(0, program.rfind('/') + 1);
}

}  // namespace

bool load_window(std::string* why) {
  if (!available) {
    // Beside the program in the build folder; under lib/ once installed.
    const std::string folder = program_folder();
    void* module = nullptr;
    std::string error;
    for (const char* place : {"plenvik-window.so", PLENVIK_INSTALLED_WINDOW_MODULE}) {
      module = ::dlopen((folder + place).c_str(), RTLD_NOW | RTLD_LOCAL);
      if (module) break;
      if (error.empty()) error = ::dlerror();
    }
    if (!module) {
      *why = "cannot load the window: " + error;
      return false;
    }
    available = reinterpret_cast<Available>(::dlsym(module, "plenvik_window_available"));
    run = reinterpret_cast<Run>(::dlsym(module, "plenvik_run_window"));
    if (!available || !run) {
      available = nullptr;
      *why = "the window module lacks its entry points";
      return false;
    }
  }
  return available(why);
}

int run_loaded_window(const WindowOptions& options) { return run(&options); }

}  // namespace sim
