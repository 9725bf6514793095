/*
 * Checks a script before anything is played, then plays it while counting. check_script reads to
 * the end and rewinds, so that the same reader can go on to run_script, which adds its counting
 * hook to the caller's and leaves the playing to play().
 */
#include "sim/run/script_run.h"

#include <ostream>
#include <string_view>
#include <vector>

#include "sim/run/files.h"
#include "sim/run/player.h"
#include "sim/run/report.h"

namespace sim {

// A new kind of expectation must be listed here, or the tally passes over it.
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
    // Only the latest reference is remembered: A, A, B, A checks A twice.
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
    // Counted before the step, so dropped commands and the one that stops the play are included.
    ++tally_->commands;
    return true;
  }
  void after(const Command& command, std::string_view, Step step, const Outcome&) override {
    // A dropped expectation was never tested, so it counts neither as met nor as failed.
    if (step == Step::Dropped || !is_expectation(command.kind)) return;
    ++tally_->expectations;
    if (step == Step::Done) ++tally_->held;
  }

 private:
  ScriptTally* tally_;
};

}  // namespace

int run_script(Session& session, ScriptReader& reader, std::ostream* notes, ScriptTally* tally,
               const std::vector<PlayerHook*>& hooks, std::string* message) {
  Tally counting(tally);
  std::vector<PlayerHook*> all{&counting};
  // Counting comes first, so a command is tallied even when a later hook refuses it.
  all.insert(all.end(), hooks.begin(), hooks.end());
  return play(session, reader, notes, all, message);
}

}  // namespace sim
