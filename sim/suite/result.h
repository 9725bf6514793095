// What a worker found of one script, as it travels back to the runner over a pipe.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/suite/coverage.h"

namespace sim::suite {

// One expectation as a JUnit test case.
struct CaseResult {
  enum Kind : std::uint8_t { Passed, Failed, Error, Skipped };
  int line = 0;
  std::string text;  // the line as written
  Kind kind = Passed;
  std::string message;
  double seconds = 0;
};

// One command of a failing script as its replay ran it, for the HTML report.
struct StepResult {
  int line = 0;
  std::string text;      // the line as written
  std::int64_t time_ms = 0;  // on the run's clock, after the command
  int picture = -1;      // index into ScriptResult::pictures of the LCD after it
};

// A value that --update writes: a line of the script, or a reference picture.
struct Change {
  enum Kind : std::uint8_t { Line, Reference };
  Kind kind = Line;
  int line = 0;
  std::string word;   // the command: expect-text, expect-hash, expect-screen
  std::string value;  // Line: the new argument as written in the script; Reference: PNG bytes
  std::string path;   // Reference: the picture's path
  bool created = false;  // Reference: there was none
};

struct ScriptResult {
  enum Status : std::uint8_t { Passed, Failed, Bad, Trouble };
  Status status = Passed;
  std::string message;  // "FILE:LINE: ..." for anything but Passed
  int failed_line = 0;
  std::uint64_t events = 0;        // records traced
  std::uint64_t expectations = 0;  // run
  std::uint64_t held = 0;
  double seconds = 0;
  std::vector<CaseResult> cases;   // with --report junit
  std::vector<Change> changes;     // with --update
  KeyCoverage coverage;
  // Evidence of a failure: the folder it went to (empty for none), and for the HTML
  // report the steps and the pictures as PNG (WebP for the animation).
  std::string evidence;
  std::vector<StepResult> steps;
  int skipped_steps = 0;  // steps before the first one kept
  std::vector<std::string> pictures;
  std::string lcd_png, expected_png, diff_png, animation_webp;
};

std::string encode(const ScriptResult& result);
bool decode(const std::string& bytes, ScriptResult* result);

}  // namespace sim::suite
