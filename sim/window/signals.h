// SIGINT and SIGTERM in the window: turned into a call on a thread of the watcher's own.
#pragma once
#include <signal.h>

#include <atomic>
#include <functional>
#include <thread>

namespace sim {

// Blocks SIGINT and SIGTERM in the calling thread and every thread started after it,
// and turns each one into a call of `on_signal` on a thread of its own. Make it before
// any other thread starts.
class SignalWatcher {
 public:
  explicit SignalWatcher(std::function<void()> on_signal);
  ~SignalWatcher();
  SignalWatcher(const SignalWatcher&) = delete;
  SignalWatcher& operator=(const SignalWatcher&) = delete;

 private:
  std::function<void()> on_signal_;
  sigset_t set_{};
  sigset_t previous_{};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace sim
