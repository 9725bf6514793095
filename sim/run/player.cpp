/*
 * Feeds commands from a source to a session one at a time, calling the hooks around each step.
 * StepCommands is a source that can hand out typed text by the character, keeping its place
 * between calls.
 */
#include "sim/run/player.h"

#include "sim/run/report.h"

namespace sim {

bool StepCommands::next(Command* command, std::string* error) {
  // The rest of a split text goes out before another command is read: "abc" gives "a" below, then
  // "b" and "c" here, each a copy of the original command.
  if (typed_ < pending_.text.size()) {
    *command = pending_;
    command->text = std::string(1, pending_.text[typed_++]);
    return true;
  }
  if (!commands_.next(command, error)) return false;
  if (!split_ || command->kind != CommandKind::Type || command->text.empty()) return true;
  pending_ = *command;
  typed_ = 1;
  command->text = std::string(1, pending_.text[0]);
  return true;
}

int play(Session& session, CommandSource& source, std::ostream* notes,
         const std::vector<PlayerHook*>& hooks, std::string* message) {
  Command command;
  std::string error;
  bool noted_end = false;
  while (source.next(&command, &error)) {
    const std::string_view line = source.line();
    for (PlayerHook* hook : hooks) {
      // Hooks later in the list are not asked, and no `after` follows.
      if (!hook->before(command, line)) return kExitOk;
    }
    Outcome outcome;
    const Step step = session.play(command, &outcome);
    for (PlayerHook* hook : hooks) hook->after(command, line, step, outcome);
    if (step == Step::Dropped) {
      if (!noted_end) {
        session.note(notes, command.where() +
                                ": the application has ended; later events are not delivered");
      }
      noted_end = true;
    } else if (step == Step::Stopped) {
      if (message != nullptr) *message = command.where() + ": " + outcome.message;
      for (PlayerHook* hook : hooks) hook->stopped(source);
      return outcome.exit_status();
    }
  }
  // The source returns false both at its end and on failure; only the error text tells them apart.
  if (error.empty()) return kExitOk;
  // A file that changed since it was checked.
  if (message != nullptr) *message = error;
  return kExitTrouble;
}

}  // namespace sim
