// The suite's reports: JUnit XML for CI systems and one self-contained HTML page.
#pragma once
#include <string>
#include <vector>

#include "sim/suite/result.h"

namespace sim::suite {

struct SuiteRun {
  std::vector<std::string> scripts;
  std::vector<ScriptResult> results;  // one a script, in the same order
  KeyCoverage coverage;               // over the whole suite
  double seconds = 0;
  std::string closing;  // "N passed, N failed"
};

// <testsuites>: a <testsuite> a script, a <testcase> an expectation (skipped after a
// failure); a bad script is one erroneous case.
std::string junit_xml(const SuiteRun& run);

// The whole page: summary, coverage grid, every script, a failure's steps and pictures,
// all pictures inside it as data: URIs, no script and nothing fetched.
std::string html_report(const SuiteRun& run);

// Base64 of `bytes` (RFC 4648, with padding), for data: URIs.
std::string base64(const std::string& bytes);

}  // namespace sim::suite
