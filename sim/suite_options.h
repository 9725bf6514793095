// `plenvik test`: the suite runner's command line, a subcommand with options of its own.
#pragma once

namespace sim {

// Runs `plenvik test ARGS...` (argv[0] is "test") and returns the exit status.
int run_test_command(int argc, const char* const* argv);

}  // namespace sim
