// What this process's threads are doing, as /proc shows it: for tests that must act only
// once another thread waits, without guessing at how long that takes.
#pragma once

#include <dirent.h>
#include <linux/futex.h>
#include <sys/syscall.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <thread>

namespace test {

// Whether thread `tid` of this process sleeps in a condition variable's wait: /proc shows
// whether a thread sleeps, the system call it is in and its arguments. The C library's
// condition variables wait with FUTEX_WAIT_BITSET; a mutex's or an internal lock's brief
// wait uses FUTEX_WAIT, and a thread only passing through futex(2) does not sleep.
inline bool in_futex(long tid) {
  const std::string task = "/proc/self/task/" + std::to_string(tid);
  std::ifstream stat(task + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t name_end = line.rfind(')');  // the state follows the name, in brackets
  if (name_end == std::string::npos || line.compare(name_end, 3, ") S") != 0) return false;
  std::ifstream file(task + "/syscall");
  long number = -1;
  std::string address, operation;
  if (!(file >> number >> address >> operation)) return false;
  bool futex = number == SYS_futex;
#ifdef SYS_futex_time64
  futex = futex || number == SYS_futex_time64;
#endif
  return futex && (std::strtoul(operation.c_str(), nullptr, 16) & FUTEX_CMD_MASK) == FUTEX_WAIT_BITSET;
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

// Spins until `done()` holds, or for a minute at most: a guard against a hang only, as the
// verdict of a test that waits here never depends on how long the wait took.
template <typename Done>
void spin_until(Done done) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done() && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
}

}  // namespace test
