// Figures measured beside their baselines in one run: a shared main for every benchmark
// binary that prints, after Google Benchmark's own table, each figure against its
// baseline and against its goal.
#pragma once
#include <string>

namespace bench {

// After the run: "figure / baseline = ratio", met when the ratio is at most `goal`; a
// goal of 0 shows the ratio for information. `note`, if any, is printed below the line.
void compare_ratio(const std::string& figure, const std::string& baseline, double goal,
                   const std::string& note = {});

// After the run: "figure - baseline = difference", met when it is below `goal_ms`; a
// goal of 0 shows the difference for information.
void compare_difference(const std::string& figure, const std::string& baseline,
                        double goal_ms, const std::string& note = {});

// After the run: the median over the repetitions of the figure's user counter `counter`
// against a goal, a floor with `at_least`, else a ceiling it must stay below; the worst
// repetition is shown beside it.
void check_counter(const std::string& figure, const std::string& counter, double goal,
                   bool at_least, const std::string& unit, const std::string& note = {});

// Runs the registered benchmarks with short defaults (5 repetitions of at least 0.2 s,
// medians shown) that command-line flags override, then prints the comparisons.
// Returns 0 whether or not goals are met: a goal is a figure to report, not a test.
int run_main(int argc, char** argv);

}  // namespace bench
