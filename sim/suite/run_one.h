// One script of a suite on the host, in a worker: the only code of the suite that drives
// a Session. A fast run first, recording nothing but counts and the key coverage; only
// when it fails, a replay of the same script (the virtual clock makes it the same run)
// that writes the evidence.
#pragma once
#include <string>

#include "sim/run/harness.h"
#include "sim/suite/result.h"

namespace sim::suite {

struct RunSettings {
  HostConfig host;
  bool junit = false;   // collect each expectation
  bool html = false;    // collect the steps and pictures of a failure
  bool update = false;  // go on past a failed expect-text, -hash or -screen, noting the value
  std::string evidence;  // the folder for this script's evidence, empty for none
};

// Runs the script at `path`. `broken` is set when the application did not end, so that
// the process cannot start it again.
ScriptResult run_one(const std::string& path, const RunSettings& settings, bool* broken);

// The names of the files of a failure's evidence, for clearing a previous run's.
extern const char* const kEvidenceFiles[7];

}  // namespace sim::suite
