/*
 * Serves the control protocol: a line is read, parsed, executed on the session and answered before
 * the next one is read. Lines that are too long or do not parse get an error reply without
 * reaching the session or the hooks.
 */
#include "sim/headless/control.h"

#include <istream>
#include <optional>
#include <ostream>
#include <string>

#include "sim/script/script.h"

namespace sim {

void run_control(Session& session, std::istream& in, std::ostream& out,
                 const std::vector<PlayerHook*>& hooks) {
  std::string line;
  bool too_long = false;
  int number = 0;
  while (read_line(in, &line, &too_long)) {
    // Counts blank and overlong lines too, so the number in an error matches the client's own
    // count of lines sent.
    ++number;
    std::string reply;
    std::optional<Command> command;
    std::string error;
    if (too_long) {
      reply = "error: control:" + std::to_string(number) + ": line longer than " +
              std::to_string(kMaxLineLength) + " bytes";
    } else if (!parse_line(line, "control", number, &command, &error)) {
      reply = "error: " + error;
    } else if (!command) {
      reply = "ok";
    } else {
      Outcome outcome = session.execute(*command);
      // The hooks run before the reply is written, so their work is done when the client reads it.
      for (PlayerHook* hook : hooks) {
        hook->after(*command, line, outcome.ok() ? Step::Done : Step::Stopped, outcome);
      }
      if (outcome.ok()) {
        reply = outcome.message.empty() ? "ok" : "ok " + outcome.message;
      } else {
        reply = "error: " + outcome.message;
      }
    }
    // A client waits for each reply before it sends the next line; one that is gone
    // reads none of the rest.
    if (!(out << reply << '\n' << std::flush)) return;
  }
}

}  // namespace sim
