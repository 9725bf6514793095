// A script file run headless as it is read, with the JUnit report and the summary asked
// for.
#pragma once
#include "sim/headless/headless.h"
#include "sim/run/player.h"
#include "sim/run/session.h"
#include "sim/script/reader.h"

namespace sim {

// Runs the commands of `reader` (checked already) on `session`, each step also through
// `show`; writes the report of o.report_file and, when it passed, o.summary's line.
// Returns the exit status, after the line that says why it is not 0.
int run_file(const HeadlessOptions& o, Session& session, ScriptReader* reader,
             PlayerHook* show);

}  // namespace sim
