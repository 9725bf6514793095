// One headless run as its steps see it: sim/headless/headless.cpp takes them in order.
#pragma once
#include "sim/headless/headless.h"

namespace sim {

// One headless run: what it runs and what it was given.
struct Job {
  Mode mode;
  const HeadlessOptions& o;
  const RunOptions& run;
};

}  // namespace sim
