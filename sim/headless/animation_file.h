// The recorded animation put where --animation says: a file, or standard output.
#pragma once
#include <string>

#include "host/output_file.h"
#include "sim/capture/capture.h"

namespace sim {

// Encodes the recording and writes it, or, when it was written into `streamed` as it
// went, puts that in place; false after a one-line message.
bool write_animation(const std::string& path, LcdRecorder* recorder, host::OutputFile* streamed);

}  // namespace sim
