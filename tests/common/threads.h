// What this process's threads are doing, as /proc shows it: for tests that must act only
// once another thread waits, without guessing at how long that takes.
#pragma once

#include <dirent.h>
#include <sys/syscall.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

namespace test {

// Whether thread `tid` of this process waits in futex(2), as a condition variable's wait
// does: /proc shows the system call a thread is in.
inline bool in_futex(long tid) {
  std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long number = -1;
  if (!(file >> number)) return false;
#ifdef SYS_futex_time64
  if (number == SYS_futex_time64) return true;
#endif
  return number == SYS_futex;
}

// The ids of this process's threads.
inline std::set<long> thread_ids() {
  std::set<long> ids;
  DIR* folder = ::opendir("/proc/self/task");
  if (folder == nullptr) return ids;
  while (const dirent* entry = ::readdir(folder)) {
    if (entry->d_name[0] != '.') ids.insert(std::strtol(entry->d_name, nullptr, 10));
  }
  ::closedir(folder);
  return ids;
}

}  // namespace test
