#include "host/notify.h"

#include <mutex>
#include <utility>

namespace host {
namespace {
std::mutex listener_mutex;
std::function<void()> change_listener;
}  // namespace

void set_change_listener(std::function<void()> listener) {
  std::lock_guard<std::mutex> lock(listener_mutex);
  change_listener = std::move(listener);
}

void notify_change() {
  std::function<void()> listener;
  {
    std::lock_guard<std::mutex> lock(listener_mutex);
    listener = change_listener;
  }
  if (listener) listener();
}

}  // namespace host
