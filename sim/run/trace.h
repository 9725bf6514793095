// What a run prints of the application: trace lines, state lines and the image hash.
#pragma once
#include <cstdint>
#include <string>

#include "host/image.h"
#include "platform/em.h"
#include "sim/run/harness.h"

namespace sim {

// One trace line (no end of line):
// {"seq":5,"type":2,"state":1,"id":11,"text":"7","cursor":[0,0],...,"updates":6}
std::string trace_line(std::uint64_t seq, const EMEventRecord& record, const Snapshot& state);
// The state alone, for the `state` command.
std::string state_line(const Snapshot& state, bool ended);
// A JSON string's contents; bytes outside printable ASCII as \u00XX.
std::string json_escape(const std::string& text);

// 64-bit FNV-1a (offset basis 0xcbf29ce484222325, prime 0x100000001b3) over the width
// and the height, each as 4 bytes little-endian, then the RGB bytes row by row.
std::uint64_t image_hash(const host::Image& image);

}  // namespace sim
