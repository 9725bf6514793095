/*
 * Collects the comparisons a benchmark binary asks for, runs Google Benchmark with a reporter that
 * keeps the figures, then prints a line for each comparison. The compare and check calls only
 * append to a shared list, so they must come before run_main, which walks the list in call order
 * after the benchmarks. Results are matched by benchmark function name, and a name without a
 * usable result gets an explanation instead of a number.
 */
#include "bench/common/paired.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include <unistd.h>

namespace bench {
namespace {

// The unit of goal depends on the kind: a plain ratio, milliseconds for a difference, or the
// counter's own unit. Only Counter reads at_least and unit.
struct Comparison {
  enum class Kind { Ratio, Difference, Counter } kind;
  std::string figure;
  std::string baseline;  // Counter: the counter's name
  double goal;
  bool at_least;
  std::string unit;
  std::string note;
};

// Built on the first call, so the list exists however early something is added to it.
std::vector<Comparison>& comparisons() {
  static std::vector<Comparison> all;
  return all;
}

struct Result {
  double seconds = 0;  // median real time per iteration
  std::vector<std::map<std::string, double>> counters;  // one map per repetition
  bool failed = false;
  std::string error;
};

// Keeps what the comparisons need while the console shows the usual table.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  // Colour is used only on a terminal, which keeps escape codes out of redirected output.
  CollectingReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> shown;
    for (const Run& run : runs) {
      // Repetitions are kept here; the table shows their median and spread only.
      if (run.error_occurred || (run.run_type == Run::RT_Iteration
                                     ? run.repetitions <= 1
                                     : run.aggregate_name != "mean")) {
        shown.push_back(run);
      }
      // The function name leaves out arguments and suffixes such as the real-time mark, so a
      // benchmark with UseRealTime is found under its plain name. Variants that differ only in
      // arguments would share one entry.
      Result& result = results_[run.run_name.function_name];
      if (run.error_occurred) {
        // Nothing clears this, so one failed repetition rules out the whole benchmark.
        result.failed = true;
        result.error = run.error_message;
        continue;
      }
      // The adjusted time is per iteration in the run's own unit. Dividing by the units in a
      // second gives seconds: 250 us / 1e6 = 0.00025 s.
      const double seconds =
          run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      if (run.run_type == Run::RT_Iteration) {
        std::map<std::string, double> counters;
        for (const auto& [name, counter] : run.counters) counters[name] = counter.value;
        result.counters.push_back(counters);
        // A single run has no aggregates, so its own time stands in for the median.
        if (run.repetitions <= 1) result.seconds = seconds;
      } else if (run.aggregate_name == "median") {
        result.seconds = seconds;
      }
    }
    if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
  }

  const Result* find(const std::string& name) const {
    auto it = results_.find(name);
    return it == results_.end() ? nullptr : &it->second;
  }

 private:
  std::map<std::string, Result> results_;
};

// Picks the unit by size: 0.0025 s prints as 2.500 ms, and 0.0000004 s as 400.0 ns.
std::string format_time(double seconds) {
  char text[32];
  if (seconds >= 1e-3) {
    std::snprintf(text, sizeof text, "%.3f ms", seconds * 1e3);
  } else if (seconds >= 1e-6) {
    std::snprintf(text, sizeof text, "%.3f us", seconds * 1e6);
  } else {
    std::snprintf(text, sizeof text, "%.1f ns", seconds * 1e9);
  }
  return text;
}

// Why a figure cannot be compared, or empty when it can.
std::string missing(const Result* result, const std::string& name) {
  if (result == nullptr) return name + " did not run";
  if (result->failed) return name + " failed: " + result->error;
  return {};
}

void print(const Comparison& c, const CollectingReporter& reporter) {
  const Result* figure = reporter.find(c.figure);
  if (std::string why = missing(figure, c.figure); !why.empty()) {
    std::printf("%s: not measured (%s)\n", c.figure.c_str(), why.c_str());
    return;
  }
  if (c.kind == Comparison::Kind::Counter) {
    std::vector<double> values;
    // A repetition without the counter is left out, not taken as zero.
    for (const auto& counters : figure->counters) {
      auto it = counters.find(c.baseline);
      if (it != counters.end()) values.push_back(it->second);
    }
    if (values.empty()) {
      std::printf("%s: no counter %s\n", c.figure.c_str(), c.baseline.c_str());
      return;
    }
    std::sort(values.begin(), values.end());
    // An even number of values takes the mean of the middle two: 1, 2, 4, 9 gives 3.
    const double median = values.size() % 2 == 1
                              ? values[values.size() / 2]
                              : (values[values.size() / 2 - 1] + values[values.size() / 2]) / 2;
    // The worst value is the lowest for a floor and the highest for a ceiling. It is only shown;
    // the verdict rests on the median.
    const double worst = c.at_least ? values.front() : values.back();
    // A median equal to the goal meets a floor but misses a ceiling.
    const bool met = c.at_least ? median >= c.goal : median < c.goal;
    std::printf("%s: %s = %.6g %s, median of %zu, worst %.6g (goal %s %.6g %s: %s)\n",
                c.figure.c_str(), c.baseline.c_str(), median, c.unit.c_str(), values.size(),
                worst, c.at_least ? ">=" : "<", c.goal, c.unit.c_str(), met ? "met" : "MISSED");
    if (!c.note.empty()) std::printf("  %s\n", c.note.c_str());
    return;
  }
  const Result* baseline = reporter.find(c.baseline);
  if (std::string why = missing(baseline, c.baseline); !why.empty()) {
    std::printf("%s: no baseline (%s)\n", c.figure.c_str(), why.c_str());
    return;
  }
  if (c.kind == Comparison::Kind::Ratio) {
    const double ratio = figure->seconds / baseline->seconds;
    std::printf("%s / %s = %s / %s = %.2fx", c.figure.c_str(), c.baseline.c_str(),
                format_time(figure->seconds).c_str(), format_time(baseline->seconds).c_str(),
                ratio);
    if (c.goal > 0) {
      // The bound is inclusive: a ratio of exactly 1.5 meets a goal of 1.5.
      std::printf(" (goal <= %.3gx: %s)\n", c.goal, ratio <= c.goal ? "met" : "MISSED");
    } else {
      std::printf(" (no goal)\n");
    }
  } else {
    // Negative when the figure is faster than its baseline, which meets any goal above 0.
    const double difference_ms = (figure->seconds - baseline->seconds) * 1e3;
    std::printf("%s - %s = %s - %s = %.3f ms", c.figure.c_str(), c.baseline.c_str(),
                format_time(figure->seconds).c_str(), format_time(baseline->seconds).c_str(),
                difference_ms);
    if (c.goal > 0) {
      std::printf(" (goal < %.3g ms: %s)\n", c.goal, difference_ms < c.goal ? "met" : "MISSED");
    } else {
      std::printf(" (no goal)\n");
    }
  }
  if (!c.note.empty()) std::printf("  %s\n", c.note.c_str());
}

}  // namespace

void compare_ratio(const std::string& figure, const std::string& baseline, double goal,
                   const std::string& note) {
  comparisons().push_back({Comparison::Kind::Ratio, figure, baseline, goal, false, {}, note});
}

void compare_difference(const std::string& figure, const std::string& baseline,
                        double goal_ms, const std::string& note) {
  comparisons().push_back(
      {Comparison::Kind::Difference, figure, baseline, goal_ms, false, {}, note});
}

void check_counter(const std::string& figure, const std::string& counter, double goal,
                   bool at_least, const std::string& unit, const std::string& note) {
  comparisons().push_back(
      {Comparison::Kind::Counter, figure, counter, goal, at_least, unit, note});
}

int run_main(int argc, char** argv) {
  // Defaults first, so that the same flags given on the command line win.
  std::vector<char*> args{argv[0]};
  // Writable arrays, because args holds pointers to non-const char.
  static char min_time[] = "--benchmark_min_time=0.2";
  static char repetitions[] = "--benchmark_repetitions=5";
  args.push_back(min_time);
  args.push_back(repetitions);
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  int count = static_cast<int>(args.size());
  // Added after count is taken, since argc does not include the closing null pointer.
  args.push_back(nullptr);

  // Initialize takes the flags it knows out of args and lowers count, so whatever remains is
  // unrecognised and ends the program with 2 before anything runs.
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\n");
  for (const Comparison& c : comparisons()) print(c, reporter);
  std::fflush(stdout);
  return 0;
}

}  // namespace bench
