// Worker processes: the host holds one application a process, so a suite runs in
// several, each running its scripts one after another.
#pragma once
#include <cstddef>
#include <functional>
#include <string>

namespace sim::suite {

// The job a worker runs for item `index`: its answer, and whether the worker must end
// after it (its application could not be stopped).
using Job = std::function<std::string(std::size_t index, bool* end_worker)>;
// Called in the runner for each item as its answer arrives, in any order; `answer` is
// null when the worker ended without one, with `why` saying how.
using Done = std::function<void(std::size_t index, const std::string* answer,
                                const std::string& why)>;

// Runs items 0 .. count-1 in at most `workers` forked processes, handing each worker the
// next item as it finishes one. Returns false with a reason when no worker could start.
bool run_workers(std::size_t count, int workers, const Job& job, const Done& done,
                 std::string* why);

}  // namespace sim::suite
