/*
 * Runs a script through the player while timing it, then writes the JUnit report and the one-line
 * summary if they were asked for. The reporting hook fills the report during the run, so it is
 * rendered only after the script has ended.
 */
#include "sim/headless/script_file.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <vector>

#include "host/output_file.h"
#include "sim/headless/junit.h"
#include "sim/run/report.h"
#include "sim/run/script_run.h"

namespace sim {

int run_file(const HeadlessOptions& o, Session& session, ScriptReader* reader,
             PlayerHook* show) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  ScriptTally tally;
  JunitReport junit;
  JunitHook reporting(&junit);
  std::vector<PlayerHook*> hooks{show};
  if (!o.report_file.empty()) hooks.insert(hooks.begin(), &reporting);
  std::string error;
  const int status = run_script(session, *reader, &std::cerr, &tally, hooks, &error);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (status != kExitOk) report(error);
  // A failed script gets its report too; if the report cannot be written, kExitTrouble replaces
  // the script's own status.
  if (!o.report_file.empty()) {
    std::string why;
    if (!host::write_output_file(o.report_file, junit.xml(reader->name(), seconds), &why)) {
      report("--report: " + why);
      return kExitTrouble;
    }
  }
  // A person at a terminal learns that it ran; programs reading the output see nothing.
  if (status == kExitOk && o.summary) {
    char time[32];
    std::snprintf(time, sizeof time, "%.2f s", seconds);
    // Settles before the event count is read for the summary.
    session.settle();
    // One held expectation reads "1 expectation held", while 0 or 2 take the plural.
    report(reader->name() + ": " + std::to_string(session.traced()) + " events, " +
           std::to_string(tally.held) + (tally.held == 1 ? " expectation" : " expectations") +
           " held, " + time);
  }
  return status;
}

}  // namespace sim
