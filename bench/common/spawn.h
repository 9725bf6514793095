// Programs the benchmarks start and time: the simulator, a shell loop, Xvfb, xdotool.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace bench {

// Starts `argv` (argv[0] looked up on PATH when it has no slash) with standard input
// from /dev/null and its output dropped, or its standard output into `out_fd`; in
// `folder` when one is given. The child's id, or -1 when it could not start.
pid_t spawn(const std::vector<std::string>& argv, int out_fd = -1, const std::string& folder = {});

// Waits for `child` to end; its exit status, or -1 (a signal ended it, or it is not
// ours). With `max_rss_kb`, its peak resident memory raises that figure.
int wait_for(pid_t child, long* max_rss_kb = nullptr);

// spawn() and wait_for(): true when `argv` ran and exited with 0.
bool run(const std::vector<std::string>& argv, long* max_rss_kb = nullptr,
         const std::string& folder = {});

}  // namespace bench
