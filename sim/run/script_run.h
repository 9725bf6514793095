// A script run from its file in two passes: every line checked first, then each command
// run as it is read again, so that a script of any length is held one command at a time.
#pragma once
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "sim/run/files.h"
#include "sim/run/player.h"
#include "sim/run/session.h"
#include "sim/script/reader.h"

namespace sim {

// What a run of a script did.
struct ScriptTally {
  std::uint64_t commands = 0;
  std::uint64_t expectations = 0;  // run
  std::uint64_t held = 0;          // of those, held
};

// Whether commands of `kind` are expectations (expect-text ... expect-screen).
bool is_expectation(CommandKind kind);

// The first pass: parses every line and checks the files each command names, then goes
// back to the start. False with "FILE:LINE: ..." for the first problem, or when the
// script is empty.
// With `files`, the script's outputs and references go in it (sim/run/files.h).
bool check_script(ScriptReader& reader, int port_width, int port_height, std::string* error,
                  RunFiles* files = nullptr);

// The second pass: runs the commands as they are read, as Session::run does (stopping at
// the first failure, noting the first dropped event on `notes`), counting into `tally`,
// then each of `hooks` at every step. Returns the exit status; `message` says why it
// stopped.
int run_script(Session& session, ScriptReader& reader, std::ostream* notes, ScriptTally* tally,
               const std::vector<PlayerHook*>& hooks, std::string* message);

}  // namespace sim
