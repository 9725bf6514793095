/*
 * Turns a suite run into JUnit suites, one a script, and hands them to sim::junit_xml for the
 * text. Results are matched to scripts by index, so there must be one for each script.
 */
#include "sim/run/junit.h"
#include "sim/suite/reports.h"

namespace sim::suite {

std::string junit_xml(const SuiteRun& run) {
  using Result = JunitCase::Result;
  // By CaseResult::Kind.
  constexpr Result kResults[] = {Result::Passed, Result::Failed, Result::Error, Result::Skipped};
  std::vector<JunitSuite> suites;
  for (std::size_t i = 0; i < run.scripts.size(); ++i) {
    const ScriptResult& r = run.results[i];
    JunitSuite suite{run.scripts[i], {}, r.seconds};
    // Without this case, a script that stopped before any expectation would show as an empty
    // suite, as a passed script without expectations does.
    if (r.status == ScriptResult::Bad || (r.cases.empty() && r.status != ScriptResult::Passed)) {
      // Refused before it ran, or stopped where no expectation stood.
      suite.cases.push_back({run.scripts[i], Result::Error, r.message, r.seconds});
    }
    for (const CaseResult& c : r.cases) {
      const bool skipped = c.kind == CaseResult::Skipped;
      // The line number tells apart equal expectations on different lines.
      suite.cases.push_back({run.scripts[i] + ":" + std::to_string(c.line) + ": " + c.text,
                             kResults[c.kind], c.message, skipped ? 0 : c.seconds});
    }
    suites.push_back(std::move(suite));
  }
  return sim::junit_xml(suites, run.seconds);
}

}  // namespace sim::suite
