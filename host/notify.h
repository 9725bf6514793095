// One wake-up for whoever shows the simulated camera: called after a display update,
// an LCD or LED change, and when the application ends. May run on any thread.
#pragma once
#include <cstdint>
#include <functional>

namespace host {

void set_change_listener(std::function<void()> listener);
void notify_change();

// Listeners besides the one above (a recording of the LCD beside the window's wake-up),
// called in the order they were added, on the notifying thread. remove_ returns once
// no call of that listener is in progress.
std::uint64_t add_change_listener(std::function<void()> listener);
void remove_change_listener(std::uint64_t id);

}  // namespace host
