/*
 * Takes SIGINT and SIGTERM on a thread that waits for them, so that on_signal runs as ordinary
 * code.
 */
#include "sim/window/signals.h"

#include <pthread.h>

#include <utility>

namespace sim {

SignalWatcher::SignalWatcher(std::function<void()> on_signal) : on_signal_(std::move(on_signal)) {
  sigemptyset(&set_);
  sigaddset(&set_, SIGINT);
  sigaddset(&set_, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set_, &previous_);
  // Started after the mask is set, because a thread inherits it.
  thread_ = std::thread([this] {
    for (;;) {
      int signal_number = 0;
      if (sigwait(&set_, &signal_number) != 0) continue;
      if (stopping_.load()) return;
      on_signal_();
    }
  });
}

SignalWatcher::~SignalWatcher() {
  stopping_ = true;
  // Wakes sigwait(); stopping_ is already set, so on_signal is not called.
  pthread_kill(thread_.native_handle(), SIGTERM);
  thread_.join();
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace sim
