// The files a run reads and writes, checked before the application starts.
#pragma once
#include <string>

#include "sim/script/script.h"

namespace sim {

// Checks what can be checked before a run: screenshot folders writable, references
// readable PNGs of the port's size. Returns false with "FILE:LINE: ..." for the first
// problem.
bool check_files(const Script& script, int port_width, int port_height, std::string* error);
// The same for one command.
bool check_command_files(const Command& command, int port_width, int port_height,
                         std::string* error);

}  // namespace sim
