// `plenvik test` on 1,000 generated two-line scripts against the same scripts run one
// after another by a shell loop of `plenvik --headless --events`, and a passing suite
// with its evidence on against the same with --no-results.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/common/paired.h"
#include "bench/common/spawn.h"

namespace {

namespace fs = std::filesystem;

constexpr int kScripts = 1000;

// A folder of kScripts scripts, each an expression and its result, made once.
const std::string& suite_folder() {
  static const std::string folder = [] {
    std::string pattern = (fs::temp_directory_path() / "plenvik-bench-suite-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return std::string();
    fs::create_directories(pattern + "/suite");
    for (int i = 0; i < kScripts; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "/suite/s%04d.script", i);
      const int a = i % 97, b = i % 13 + 1;
      std::ofstream(pattern + name) << "type " << a << "*" << b << "=\nexpect-text \""
                                    << a * b << "\"\n";
    }
    return pattern;
  }();
  return folder;
}

void time_runs(benchmark::State& state, const std::vector<std::string>& args, const char* label) {
  if (suite_folder().empty()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  for (auto _ : state) {
    if (!bench::run(args, nullptr, suite_folder())) {
      state.SkipWithError("the run did not exit with 0");
      return;
    }
  }
  // Seconds an iteration, inverted from a rate: milliseconds for the whole suite.
  state.counters["ms_per_1000_scripts"] = benchmark::Counter(
      1e-3, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetLabel(label);
}

std::string cores() { return std::to_string(std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN))); }

void suite_parallel(benchmark::State& state) {
  time_runs(state, {PLENVIK_PROGRAM, "test", "-j", cores(), "suite"},
            "plenvik test -j $(nproc) suite");
}

void suite_shell_loop(benchmark::State& state) {
  time_runs(state,
            {"/bin/sh", "-c",
             "for f in suite/*.script; do \"$0\" --headless --events \"$f\" || exit 1; done",
             PLENVIK_PROGRAM},
            "for f in suite/*.script; do plenvik --headless --events $f; done");
}

void suite_evidence_on(benchmark::State& state) {
  time_runs(state, {PLENVIK_PROGRAM, "test", "-j", cores(), "suite"}, "evidence on (default)");
}

void suite_evidence_off(benchmark::State& state) {
  time_runs(state, {PLENVIK_PROGRAM, "test", "-j", cores(), "--no-results", "suite"},
            "--no-results");
}

BENCHMARK(suite_parallel)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(suite_shell_loop)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);
// By turns, so that a busy moment of the machine weighs on both alike.
BENCHMARK(suite_evidence_on)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(suite_evidence_off)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const double n = static_cast<double>(std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN)));
  bench::compare_ratio("suite_parallel", "suite_shell_loop", 1.0 / (0.8 * n),
                       "1,000 two-line scripts: plenvik test -j " + cores() +
                           " against a shell loop of plenvik --headless --events; goal: at "
                           "least 0.8 x cores faster");
  bench::check_counter("suite_parallel", "ms_per_1000_scripts", 300.0, false, "ms",
                       "the 1,000 scripts in worker processes, each running many");
  bench::compare_ratio("suite_evidence_on", "suite_evidence_off", 1.1,
                       "a passing suite with its evidence on against --no-results");
  const int status = bench::run_main(argc, argv);
  std::error_code ignored;
  if (!suite_folder().empty()) fs::remove_all(suite_folder(), ignored);
  return status;
}
