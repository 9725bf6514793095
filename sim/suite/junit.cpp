#include <cstdio>

#include "sim/run/junit.h"
#include "sim/suite/reports.h"

namespace sim::suite {
namespace {

std::string seconds_text(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  return text;
}

std::string counts(std::size_t tests, std::size_t failures, std::size_t errors,
                   std::size_t skipped, double seconds) {
  return " tests=\"" + std::to_string(tests) + "\" failures=\"" + std::to_string(failures) +
         "\" errors=\"" + std::to_string(errors) + "\" skipped=\"" + std::to_string(skipped) +
         "\" time=\"" + seconds_text(seconds) + "\"";
}

}  // namespace

std::string junit_xml(const SuiteRun& run) {
  std::string suites;
  std::size_t tests = 0, failures = 0, errors = 0, skipped = 0;
  for (std::size_t i = 0; i < run.scripts.size(); ++i) {
    const ScriptResult& r = run.results[i];
    const std::string name = xml_escape(run.scripts[i]);
    std::string cases;
    std::size_t f = 0, e = 0, s = 0, n = 0;
    auto add = [&](const std::string& case_name, const char* element,
                   const std::string& message, double seconds) {
      ++n;
      cases += "    <testcase classname=\"" + name + "\" name=\"" + xml_escape(case_name) +
               "\" time=\"" + seconds_text(seconds) + "\"";
      if (element == nullptr) {
        cases += "/>\n";
      } else if (std::string(element) == "skipped") {
        cases += ">\n      <skipped message=\"not reached: the script stopped before it\"/>\n"
                 "    </testcase>\n";
      } else {
        cases += ">\n      <" + std::string(element) + " message=\"" + xml_escape(message) +
                 "\">" + xml_escape(message) + "</" + element + ">\n    </testcase>\n";
      }
    };
    if (r.status == ScriptResult::Bad || (r.cases.empty() && r.status != ScriptResult::Passed)) {
      // Refused before it ran, or stopped where no expectation stood.
      ++e;
      add(run.scripts[i], "error", r.message, r.seconds);
    }
    for (const CaseResult& c : r.cases) {
      const std::string case_name = run.scripts[i] + ":" + std::to_string(c.line) + ": " + c.text;
      switch (c.kind) {
        case CaseResult::Passed: add(case_name, nullptr, {}, c.seconds); break;
        case CaseResult::Failed: ++f; add(case_name, "failure", c.message, c.seconds); break;
        case CaseResult::Error: ++e; add(case_name, "error", c.message, c.seconds); break;
        case CaseResult::Skipped: ++s; add(case_name, "skipped", {}, 0); break;
      }
    }
    suites += "  <testsuite name=\"" + name + "\"" + counts(n, f, e, s, r.seconds) + ">\n" +
              cases + "  </testsuite>\n";
    tests += n;
    failures += f;
    errors += e;
    skipped += s;
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"plenvik\"" +
         counts(tests, failures, errors, skipped, run.seconds) + ">\n" + suites +
         "</testsuites>\n";
}

}  // namespace sim::suite
