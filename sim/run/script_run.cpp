#include "sim/run/script_run.h"

#include <chrono>
#include <ostream>
#include <string_view>
#include <vector>

#include "sim/run/files.h"
#include "sim/run/player.h"
#include "sim/run/report.h"

namespace sim {

bool is_expectation(CommandKind kind) {
  switch (kind) {
    case CommandKind::ExpectText:
    case CommandKind::ExpectError:
    case CommandKind::ExpectCursor:
    case CommandKind::ExpectLcd:
    case CommandKind::ExpectLed:
    case CommandKind::ExpectHash:
    case CommandKind::ExpectScreen:
      return true;
    default:
      return false;
  }
}

bool check_script(ScriptReader& reader, int port_width, int port_height, std::string* error,
                  RunFiles* files) {
  Command command;
  std::string checked_reference;  // a reference read once is not read again for each use
  while (reader.next(&command, error)) {
    if (command.kind == CommandKind::ExpectScreen && command.text == checked_reference) continue;
    if (!check_command_files(command, port_width, port_height, error, files)) return false;
    if (command.kind == CommandKind::ExpectScreen) checked_reference = command.text;
  }
  if (!error->empty()) return false;
  if (!reader.any_content()) {
    *error = reader.name() + ": the script is empty";
    return false;
  }
  return reader.rewind(error);
}

namespace {

// Counts what the play did.
class Tally : public PlayerHook {
 public:
  explicit Tally(ScriptTally* tally) : tally_(tally) {}
  bool before(const Command&, std::string_view) override {
    ++tally_->commands;
    return true;
  }
  void after(const Command& command, std::string_view, Step step, const Outcome&) override {
    if (step == Step::Dropped || !is_expectation(command.kind)) return;
    ++tally_->expectations;
    if (step == Step::Done) ++tally_->held;
  }

 private:
  ScriptTally* tally_;
};

// Adds each expectation to the JUnit report, the command that stopped the play with
// why, and the expectations never played as skipped.
class Junit : public PlayerHook {
 public:
  using Clock = std::chrono::steady_clock;
  explicit Junit(JunitReport* junit) : junit_(junit) {}
  bool before(const Command&, std::string_view) override {
    start_ = Clock::now();
    return true;
  }
  void after(const Command& command, std::string_view line, Step step,
             const Outcome& outcome) override {
    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    if (step == Step::Done && is_expectation(command.kind)) {
      junit_->add(command.where(), std::string(line), JunitReport::Result::Passed, {}, seconds);
    } else if (step == Step::Stopped) {
      junit_->add(command.where(), std::string(line),
                  outcome.status == Outcome::kFailed ? JunitReport::Result::Failed
                                                     : JunitReport::Result::Error,
                  outcome.message, seconds);
    }
  }
  void stopped(CommandSource& rest) override {
    Command command;
    std::string error;
    while (rest.next(&command, &error)) {
      if (is_expectation(command.kind)) {
        junit_->add(command.where(), std::string(rest.line()), JunitReport::Result::Skipped);
      }
    }
  }

 private:
  JunitReport* junit_;
  Clock::time_point start_;
};

}  // namespace

int run_script(Session& session, ScriptReader& reader, std::ostream* notes, ScriptTally* tally,
               JunitReport* junit, const std::vector<PlayerHook*>& hooks,
               std::string* message) {
  Tally counting(tally);
  Junit reporting(junit);
  std::vector<PlayerHook*> all{&counting};
  if (junit != nullptr) all.push_back(&reporting);
  all.insert(all.end(), hooks.begin(), hooks.end());
  return play(session, reader, notes, all, message);
}

}  // namespace sim
