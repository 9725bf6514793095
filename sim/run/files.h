// The files a run reads and writes, checked before the application starts.
#pragma once
#include <string>

#include "sim/script/script.h"

namespace sim {

// Whether an output file can be written at `path` (host::check_output_path): false with
// a one-line reason for a folder, a block device, a socket or a folder not writable.
bool check_output_file(const std::string& path, std::string* why);

// Checks what can be checked before a run: screenshot folders writable, references
// readable PNGs of the port's size. Returns false with "FILE:LINE: ..." for the first
// problem.
bool check_files(const Script& script, int port_width, int port_height, std::string* error);
// The same for one command.
bool check_command_files(const Command& command, int port_width, int port_height,
                         std::string* error);

}  // namespace sim
