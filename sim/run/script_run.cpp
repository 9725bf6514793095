#include "sim/run/script_run.h"

#include <chrono>
#include <ostream>

#include "sim/run/files.h"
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

int run_script(Session& session, ScriptReader& reader, std::ostream* notes, ScriptTally* tally,
               JunitReport* junit, std::string* message) {
  using Clock = std::chrono::steady_clock;
  Command command;
  std::string error;
  bool noted_end = false;
  int status = kExitOk;
  while (reader.next(&command, &error)) {
    ++tally->commands;
    const bool expectation = is_expectation(command.kind);
    // The line as written names an expectation in the report (copied before it is read on).
    const std::string line = junit && expectation ? std::string(reader.line()) : std::string();
    const auto start = Clock::now();
    Outcome outcome;
    const Step step = session.play(command, &outcome);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (step == Step::Dropped) {
      if (!noted_end && notes) {
        report(*notes, command.where() +
                           ": the application has ended; later events are not delivered");
      }
      noted_end = true;
      continue;
    }
    if (expectation) {
      ++tally->expectations;
      if (step == Step::Done) ++tally->held;
    }
    if (step == Step::Done) {
      if (expectation && junit) {
        junit->add(command.where(), line, JunitReport::Result::Passed, {}, seconds);
      }
      continue;
    }
    *message = command.where() + ": " + outcome.message;
    status = outcome.exit_status();
    if (junit) {
      junit->add(command.where(), junit && expectation ? line : std::string(reader.line()),
                  outcome.status == Outcome::kFailed ? JunitReport::Result::Failed
                                                     : JunitReport::Result::Error,
                  outcome.message, seconds);
    }
    break;
  }
  if (status == kExitOk && !error.empty()) {
    // The file changed between the passes.
    *message = error;
    return kExitTrouble;
  }
  if (junit && status != kExitOk) {
    while (reader.next(&command, &error)) {
      if (is_expectation(command.kind)) {
        junit->add(command.where(), std::string(reader.line()), JunitReport::Result::Skipped);
      }
    }
  }
  return status;
}

}  // namespace sim
