// The one script player: commands from a source played on a session in order, stopping
// at the first that fails or cannot be done. Events after the application's end are
// dropped, as the camera would drop them, and the first of them is noted once. Whatever a
// front end adds to playing (a tally, a report, a line per step, pacing) is a hook.
#pragma once
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "sim/run/session.h"
#include "sim/script/source.h"

namespace sim {

// A hook sees every step of a play. Each call has a default that does nothing, so that a
// hook overrides only what it needs.
class PlayerHook {
 public:
  virtual ~PlayerHook() = default;
  // Before `command` (its line as written in `line`, may be empty) is played; false ends
  // the play there without playing it, and the play's status stays 0.
  virtual bool before(const Command& /*command*/, std::string_view /*line*/) { return true; }
  // After it was played: Done, Dropped, or Stopped with `outcome` saying why.
  virtual void after(const Command& /*command*/, std::string_view /*line*/, Step /*step*/,
                     const Outcome& /*outcome*/) {}
  // When a command stopped the play: `rest` holds the commands never played.
  virtual void stopped(CommandSource& /*rest*/) {}
};

// The commands of a script, with each character of a `type` a command of its own when
// `split`: so that a paced play (the window's --speed, the page's watching) walks the
// highlight a step at a time.
class StepCommands : public CommandSource {
 public:
  StepCommands(const Script& script, bool split) : commands_(script), split_(split) {}
  bool next(Command* command, std::string* error) override;

 private:
  ScriptCommands commands_;
  bool split_;
  Command pending_;
  std::size_t typed_ = 0;
};

// Plays `source` on `session`, calling each of `hooks` in order at every step, and notes
// the first dropped event on `notes` (none: not noted). Returns 0, 1 (an expectation
// failed) or 3 (a command could not be done, or the source went bad), with
// "FILE:LINE: ..." in `message`. Leaves the application running.
int play(Session& session, CommandSource& source, std::ostream* notes,
         const std::vector<PlayerHook*>& hooks, std::string* message);

}  // namespace sim
