// Where a player's commands come from, one at a time: a parsed script (ScriptCommands), the
// streaming reader (ScriptReader), or whatever a front end makes of them.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "sim/script/script.h"

namespace sim {

class CommandSource {
 public:
  virtual ~CommandSource() = default;
  // The next command into `command`. False at the end, with `error` empty, or at a bad
  // line, with "FILE:LINE: ...".
  virtual bool next(Command* command, std::string* error) = 0;
  // The line of the last command as written, empty when there is none.
  virtual std::string_view line() const { return {}; }
};

// The commands of a parsed script, in order.
class ScriptCommands : public CommandSource {
 public:
  explicit ScriptCommands(const Script& script) : script_(script) {}
  bool next(Command* command, std::string* /*error*/) override {
    if (at_ >= script_.commands.size()) return false;
    *command = script_.commands[at_++];
    return true;
  }

 private:
  const Script& script_;
  std::size_t at_ = 0;
};

}  // namespace sim
