/*
 * Starts child processes with posix_spawnp, their unused streams on /dev/null, and collects exit
 * status and peak memory together through wait4.
 */
#include "bench/common/spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

extern char** environ;

namespace bench {

pid_t spawn(const std::vector<std::string>& argv, int out_fd, const std::string& folder) {
  // The argument pointers lead into these copies, so the vector must not change until the spawn
  // call is over.
  std::vector<std::string> copies = argv;
  std::vector<char*> args;
  for (std::string& arg : copies) args.push_back(arg.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (out_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t child = -1;
  const int failed = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed ? -1 : child;
}

int wait_for(pid_t child, long* max_rss_kb) {
  int status = 0;
  rusage usage{};
  // wait4 takes -1 to mean any child, so a failed spawn is turned away first.
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return -1;
  // Keeps the highest peak over several calls: 8000 followed by 5000 stays 8000.
  if (max_rss_kb) *max_rss_kb = std::max(*max_rss_kb, usage.ru_maxrss);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool run(const std::vector<std::string>& argv, long* max_rss_kb, const std::string& folder) {
  return wait_for(spawn(argv, -1, folder), max_rss_kb) == 0;
}

}  // namespace bench
