// The gremlins' checks after every released record: the calculator's invariants and
// the model's expectation of what the record did.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/em.h"
#include "sim/gremlins/gremlins.h"
#include "sim/run/harness.h"

namespace sim::gremlins {

extern const char* const kRunInvariant;  // "the application runs until the exit key ends it"

class Checker {
 public:
  Checker(const GremlinFault& fault, GremlinRun* run) : fault_(fault), run_(run) {}

  // While the application waits with nothing queued.
  void baseline();
  // On the application's thread, after each released record.
  void on_release(const EMEventRecord& record);
  bool violated() const { return violated_.load(std::memory_order_relaxed); }
  // Records the first violation; later ones are ignored.
  void fail(const char* invariant, const std::string& detail);

 private:
  void check(const EMEventRecord& record);
  bool check_invariants(const EMEventRecord& record, const Snapshot& after);
  void check_evaluation(const Snapshot& before, const Snapshot& after);

  GremlinFault fault_;
  GremlinRun* run_;
  std::atomic<bool> violated_{false};
  Snapshot states_[2];
  int current_ = 0;  // states_[current_] is the state before the next record
  std::uint64_t records_ = 0;
};

}  // namespace sim::gremlins
