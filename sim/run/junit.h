// JUnit XML for CI systems: the one writer of every report the simulator makes.
#pragma once
#include <string>
#include <vector>

namespace sim {

// One test case: its name, what became of it, and why when it did not pass.
struct JunitCase {
  enum class Result { Passed, Failed, Error, Skipped };
  std::string name;
  Result result = Result::Passed;
  std::string message;
  double seconds = 0;
};

// One <testsuite>: a script's cases.
struct JunitSuite {
  std::string name;
  std::vector<JunitCase> cases;
  double seconds = 0;
};

// The whole report: <testsuites name="plenvik"> with every suite's counts summed and
// `seconds` as its time; a skipped case says it was not reached.
std::string junit_xml(const std::vector<JunitSuite>& suites, double seconds);

// `text` with XML's special characters as entities, for attributes and text alike, and
// what XML 1.0 cannot hold at all (controls, U+FFFE, U+FFFF, bytes that are not UTF-8)
// as the escapes \xNN and \uNNNN.
std::string xml_escape(const std::string& text);

}  // namespace sim
