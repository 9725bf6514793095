// One wake-up for whoever shows the simulated camera: called after a display update,
// an LCD or LED change, and when the application ends. May run on any thread.
#pragma once
#include <functional>

namespace host {

void set_change_listener(std::function<void()> listener);
void notify_change();

}  // namespace host
