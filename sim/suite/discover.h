// The scripts of a suite: files as given, folders searched for *.script, and shards.
#pragma once
#include <string>
#include <vector>

namespace sim::suite {

// The scripts named by `paths` (a folder stands for every *.script under it), each once,
// in sorted order of their normalised paths. False with a one-line message for a path
// that does not exist or a folder without a script.
bool find_scripts(const std::vector<std::string>& paths, std::vector<std::string>* scripts,
                  std::string* error);

// The scripts of shard `k` of `n` (1-based): every n-th of the sorted list from the
// k-th, so that each script is in one shard whatever the order of the arguments.
std::vector<std::string> shard_of(const std::vector<std::string>& scripts, int k, int n);

}  // namespace sim::suite
