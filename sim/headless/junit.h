// A headless run's JUnit report: each expectation of the script as the player plays it.
#pragma once
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "sim/run/junit.h"
#include "sim/run/player.h"

namespace sim {

// The cases of one script's report.
class JunitReport {
 public:
  using Result = JunitCase::Result;
  // One expectation: where it is ("FILE:LINE"), its line as written, what became of it.
  void add(const std::string& where, const std::string& line, Result result,
           const std::string& message = {}, double seconds = 0);
  // A run refused before it started (a bad script line, a file it cannot write): one
  // failed case named by `message` ("FILE:LINE: ..."), which is also its failure.
  void add_refusal(const std::string& message);
  // The whole report, one suite named `suite`.
  std::string xml(const std::string& suite, double seconds) const;

 private:
  std::vector<JunitCase> cases_;
};

// Adds each expectation played to `report`, the command that stopped the play with why,
// and the expectations never played as skipped.
class JunitHook : public PlayerHook {
 public:
  explicit JunitHook(JunitReport* report) : report_(report) {}
  bool before(const Command& command, std::string_view line) override;
  void after(const Command& command, std::string_view line, Step step,
             const Outcome& outcome) override;
  void stopped(CommandSource& rest) override;

 private:
  using Clock = std::chrono::steady_clock;
  JunitReport* report_;
  Clock::time_point start_;
};

}  // namespace sim
