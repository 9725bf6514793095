/*
 * Passes each change on to one replaceable listener, then to the added ones, on the calling
 * thread, with a separate mutex for each kind.
 */
#include "host/notify.h"

#include <mutex>
#include <utility>
#include <vector>

namespace host {
namespace {
std::mutex listener_mutex;
std::function<void()> change_listener;
// Added listeners run under their own lock, so that removing one waits for its call.
std::mutex added_mutex;
std::vector<std::pair<std::uint64_t, std::function<void()>>> added_listeners;
std::uint64_t last_added_id = 0;
}  // namespace

void set_change_listener(std::function<void()> listener) {
  std::lock_guard<std::mutex> lock(listener_mutex);
  change_listener = std::move(listener);
}

void notify_change() {
  // Copied so that it runs unlocked and may call set_change_listener itself; a replaced listener
  // can thus still be running after that returns.
  std::function<void()> listener;
  {
    std::lock_guard<std::mutex> lock(listener_mutex);
    listener = change_listener;
  }
  if (listener) listener();
  // Held through the calls, and not recursive: an added listener must not notify, add or remove.
  std::lock_guard<std::mutex> lock(added_mutex);
  for (const auto& added : added_listeners) added.second();
}

std::uint64_t add_change_listener(std::function<void()> listener) {
  std::lock_guard<std::mutex> lock(added_mutex);
  // The first id is 1; removal frees none for reuse.
  added_listeners.emplace_back(++last_added_id, std::move(listener));
  return last_added_id;
}

// An unknown id changes nothing.
void remove_change_listener(std::uint64_t id) {
  std::lock_guard<std::mutex> lock(added_mutex);
  for (auto it = added_listeners.begin(); it != added_listeners.end(); ++it) {
    if (it->first == id) {
      added_listeners.erase(it);
      break;
    }
  }
}

}  // namespace host
