// Bytes as an event script: the parser must take anything, and a refusal is one line
// that names the script and the line.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "sim/script/script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  sim::Script script;
  std::string error;
  if (sim::parse_script(in, "fuzz", &script, &error)) {
    for (const sim::Command& command : script.commands) {
      if (command.line < 1 || command.file != "fuzz") {
        std::fprintf(stderr, "command %s without its place\n", command.word.c_str());
        std::abort();
      }
    }
    return 0;
  }
  if (error.empty() || error.find('\n') != std::string::npos || error.rfind("fuzz:", 0) != 0) {
    std::fprintf(stderr, "refusal is not one line naming the place: [%s]\n", error.c_str());
    std::abort();
  }
  return 0;
}
