// `plenvik test`: a folder of scripts run as one suite, in worker processes, with the
// evidence of every failure, reports, key coverage and the acceptance of new results.
#pragma once
#include <string>
#include <vector>

#include "sim/run/harness.h"

namespace sim::suite {

struct SuiteOptions {
  std::vector<std::string> paths;  // script files and folders searched for *.script
  int jobs = 0;                    // worker processes; 0: the machine's cores
  int shard = 1, shards = 1;       // --shard K/N
  std::string junit_file;          // --report junit FILE
  std::string html_file;           // --report html FILE
  std::string results = "plenvik-results";  // --results DIR
  bool evidence = true;            // off with --no-results
  bool update = false;             // --update
  bool coverage = false;           // --coverage: the key and state line
  bool progress = false;           // a live line of how many are done (a terminal)
  HostConfig host;
};

// Runs the suite; prints a line a script in the suite's order and a closing line on
// standard output. Returns 0 all passed, 1 any failed, 2 a bad script or usage, 3 trouble.
int run_suite(const SuiteOptions& options);

}  // namespace sim::suite
