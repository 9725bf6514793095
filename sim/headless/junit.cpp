/*
 * Gathers script expectations as JUnit cases and renders them as a single suite. The hook takes
 * the time before a command, records the outcome after it, and once play has stopped reads on
 * through the remaining commands to list their expectations as skipped.
 */
#include "sim/headless/junit.h"

#include "sim/run/script_run.h"

namespace sim {

void JunitReport::add(const std::string& where, const std::string& line, Result result,
                      const std::string& message, double seconds) {
  cases_.push_back({where + ": " + line, result, message, seconds});
}

void JunitReport::add_refusal(const std::string& message) {
  cases_.push_back({message, Result::Failed, message, 0});
}

std::string JunitReport::xml(const std::string& suite, double seconds) const {
  return junit_xml({JunitSuite{suite, cases_, seconds}}, seconds);
}

bool JunitHook::before(const Command&, std::string_view) {
  // after() measures from this point, so each command needs its before() call first.
  start_ = Clock::now();
  return true;
}

void JunitHook::after(const Command& command, std::string_view line, Step step,
                      const Outcome& outcome) {
  const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
  if (step == Step::Done && is_expectation(command.kind)) {
    report_->add(command.where(), std::string(line), JunitReport::Result::Passed, {}, seconds);
  } else if (step == Step::Stopped) {
    // Any kind of command is recorded here, not just an expectation: kFailed counts as a failure,
    // other outcomes as an error.
    report_->add(command.where(), std::string(line),
                 outcome.status == Outcome::kFailed ? JunitReport::Result::Failed
                                                    : JunitReport::Result::Error,
                 outcome.message, seconds);
  }
}

void JunitHook::stopped(CommandSource& rest) {
  Command command;
  std::string error;
  // Commands are read but not executed, which uses up the source.
  while (rest.next(&command, &error)) {
    if (is_expectation(command.kind)) {
      report_->add(command.where(), std::string(rest.line()), JunitReport::Result::Skipped);
    }
  }
}

}  // namespace sim
