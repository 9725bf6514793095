// Everything a headless run is given, checked before the application starts.
#pragma once
#include <string>

#include "sim/headless/job.h"
#include "sim/script/reader.h"
#include "sim/script/script.h"

namespace sim {

// Checks the command line's files and the script (`script`, or a script file in a first
// pass of its own through `reader`, left at its start), and that the font is there.
// kExitOk, or the exit status after the one line that says why (and, when a report is
// asked for, the report with the refusal in it).
int check_before_run(const Job& job, const Script& script, ScriptReader* reader,
                     const std::string& screenshot);

}  // namespace sim
