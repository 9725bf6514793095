// A script's `show` drawn where a front end shows the LCD: a hook of the player.
#pragma once
#include <iosfwd>
#include <string_view>

#include "sim/capture/terminal.h"
#include "sim/run/player.h"

namespace sim {

// After each `show` that was played, draws the picture as it stands on `out` in `style`,
// in turn with the session's other writers. None: `show` draws nothing.
class ShowHook : public PlayerHook {
 public:
  ShowHook(Session& session, std::ostream* out, terminal::Style style)
      : session_(session), out_(out), style_(style) {}
  void after(const Command& command, std::string_view line, Step step,
             const Outcome& outcome) override;

 private:
  Session& session_;
  std::ostream* out_;
  terminal::Style style_;
};

}  // namespace sim
