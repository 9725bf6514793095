// The simulator's start-up cost and peak memory, and the gremlins' throughput.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "bench/app/key_press.h"
#include "bench/common/paired.h"
#include "bench/common/spawn.h"
#include "core/calc.h"
#include "sim/gremlins/gremlins.h"
#include "sim/gremlins/stream.h"

namespace {

constexpr std::uint64_t kGremlinEvents = 50000;  // per run; the start-up is a few ms of it

void run_repeatedly(benchmark::State& state, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {PLENVIK_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  long max_rss_kb = 0;
  for (auto _ : state) {
    if (!bench::run(argv, &max_rss_kb)) {
      state.SkipWithError("plenvik did not run or did not exit with 0");
      return;
    }
  }
  state.counters["max_rss_MB"] = max_rss_kb / 1024.0;
}

// Start to exit of a headless run: start-up screen on the virtual clock, main screen,
// the exit key, the end.
void start_to_exit(benchmark::State& state) {
  run_repeatedly(state, {"--headless"});
  state.SetLabel("plenvik --headless");
}

void start_to_exit_baseline(benchmark::State& state) {
  run_repeatedly(state, {"--version"});
  state.SetLabel("plenvik --version");
}

// /bin/true, plenvik --version and plenvik --headless in turn, each timed: what the
// program's start and end cost over a process that does nothing, measured in pairs so
// that a busy moment weighs on all three alike.
void start_up(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const std::vector<std::vector<std::string>> runs = {
      {"/bin/true"}, {PLENVIK_PROGRAM, "--version"}, {PLENVIK_PROGRAM, "--headless"}};
  double seconds[3] = {0, 0, 0};
  long max_rss_kb = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const Clock::time_point start = Clock::now();
      if (!bench::run(runs[i], &max_rss_kb)) {
        state.SkipWithError("a program did not run or did not exit with 0");
        return;
      }
      seconds[i] += std::chrono::duration<double>(Clock::now() - start).count();
    }
  }
  const double runs_done = static_cast<double>(state.iterations());
  state.counters["version_over_true_ms"] = (seconds[1] - seconds[0]) * 1e3 / runs_done;
  state.counters["headless_over_true_ms"] = (seconds[2] - seconds[0]) * 1e3 / runs_done;
  state.SetLabel("/bin/true, --version, --headless by turns");
}

void gremlins(benchmark::State& state) {
  std::uint64_t seed = 1;
  for (auto _ : state) {
    std::ostringstream out;
    if (sim::run_gremlins({kGremlinEvents, seed++}, out) != 0) {
      state.SkipWithError(out.str().c_str());
      return;
    }
  }
  state.counters["events_per_s"] = benchmark::Counter(
      static_cast<double>(kGremlinEvents * state.iterations()), benchmark::Counter::kIsRate);
}

// The same seeded events handed straight to the dispatcher on this thread: no event
// manager, no second thread, no checks.
void gremlins_baseline(benchmark::State& state) {
  std::string why;
  std::uint64_t seed = 1;
  for (auto _ : state) {
    state.PauseTiming();
    if (!bench::draw_main_screen(&why)) {
      state.SkipWithError(why.c_str());
      return;
    }
    sim::GremlinStream stream(seed++);
    state.ResumeTiming();
    for (std::uint64_t i = 0; i < kGremlinEvents && doExit == 0; ++i) {
      const sim::GremlinEvent event = stream.next();
      EMEventRecord record{};
      record.eventType = event.type;
      record.buttonState = event.word8;
      record.buttonId = event.word12;
      HandleEvent(&record, &doExit);
    }
  }
  state.counters["events_per_s"] = benchmark::Counter(
      static_cast<double>(kGremlinEvents * state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(start_up)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(start_to_exit)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(start_to_exit_baseline)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(gremlins)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(gremlins_baseline)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  bench::compare_difference("start_to_exit", "start_to_exit_baseline", 20.0,
                            "start-up cost: a headless run on the virtual clock (start-up "
                            "screen, main screen, exit key) minus plenvik --version");
  bench::check_counter("start_up", "headless_over_true_ms", 5.0, false, "ms",
                       "plenvik --headless start to exit, minus /bin/true run beside it");
  bench::check_counter("start_up", "version_over_true_ms", 5.0, false, "ms",
                       "plenvik --version, minus /bin/true run beside it");
  bench::check_counter("start_to_exit", "max_rss_MB", 16.0, false, "MB",
                       "peak resident memory of the headless run (getrusage of the child)");
  bench::check_counter("gremlins", "events_per_s", 400000.0, true, "events/s",
                       "sim::run_gremlins, " + std::to_string(kGremlinEvents) +
                           " events a run, invariants checked after every release");
  bench::compare_ratio("gremlins", "gremlins_baseline", 0,
                       "baseline: the same seeded events passed straight to HandleEvent on "
                       "one thread, unchecked");
  return bench::run_main(argc, argv);
}
