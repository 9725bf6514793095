// A lock for short critical sections that are almost never contended: taking it is one
// atomic exchange, and a waiter spins briefly, then yields, instead of sleeping in the
// kernel (a sleep and its wake-up cost more than any of these sections).
#pragma once
#include <atomic>
#include <thread>

namespace host {

class SpinLock {
 public:
  void lock() {
    if (!locked_.exchange(true, std::memory_order_acquire)) return;
    for (int spins = 0;; ++spins) {
      if (!locked_.load(std::memory_order_relaxed) &&
          !locked_.exchange(true, std::memory_order_acquire)) {
        return;
      }
      if (spins >= 64) std::this_thread::yield();
    }
  }
  bool try_lock() { return !locked_.exchange(true, std::memory_order_acquire); }
  void unlock() { locked_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> locked_{false};
};

}  // namespace host
