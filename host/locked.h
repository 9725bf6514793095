// The host's services keep their state in one struct each, behind that struct's mutex.
#pragma once
#include <mutex>

namespace host {

// Calls `use(state)` with `state.mutex` held and returns what it returns.
template <typename State, typename Use>
auto locked(State& state, Use&& use) {
  std::lock_guard<std::mutex> lock(state.mutex);
  return use(state);
}

}  // namespace host
