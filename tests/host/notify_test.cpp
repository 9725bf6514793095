// Listeners of the host's changes: the one wake-up and the added ones, in order.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "host/notify.h"

namespace {

// Checks that the wake-up listener runs before the added ones, which follow in the order they were
// added, and that removal waits for a running call. Each call appends its letter, so the three
// notifications spell "wab", "wb" and "w".
TEST(ChangeListeners, AddedOnesFollowTheWakeUpInOrderUntilRemoved) {
  std::string calls;
  host::set_change_listener([&] { calls += "w"; });
  const std::uint64_t a = host::add_change_listener([&] { calls += "a"; });
  const std::uint64_t b = host::add_change_listener([&] { calls += "b"; });
  host::notify_change();
  host::remove_change_listener(a);
  host::notify_change();
  host::remove_change_listener(b);
  host::remove_change_listener(b);  // twice does nothing
  host::notify_change();
  host::set_change_listener(nullptr);
  EXPECT_EQ(calls, "wab" "wb" "w");
}

TEST(ChangeListeners, RemovingWaitsForACallInProgress) {
  std::promise<void> entered;
  std::atomic<bool> let_go{false};
  std::atomic<bool> returned{false};
  const std::uint64_t id = host::add_change_listener([&] {
    entered.set_value();
    while (!let_go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    returned = true;
  });
  std::thread notifier([] { host::notify_change(); });
  entered.get_future().wait();
  std::thread remover([&] {
    host::remove_change_listener(id);
    EXPECT_TRUE(returned) << "removed while its call was still running";
  });
  // Gives the remover time to block while the callback is still held. If removal did not wait, it
  // would return in this pause and find the flag still false.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  let_go = true;
  remover.join();
  notifier.join();
}

}  // namespace
