// Evaluation of a long expression against converting its number tokens with strtod.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/common/paired.h"
#include "core/calc.h"

namespace {

// The longest text "=" accepts, mixing the four operators; it evaluates without error.
std::string long_expression() {
  std::string text;
  while (text.size() + 16 < static_cast<std::size_t>(kMaxTypedBeforeKey)) {
    text += "12.5*3/4+5-6.25+";
  }
  text.append(kMaxTypedBeforeKey - text.size(), '7');
  return text;
}

const std::string kExpression = long_expression();

void evaluation(benchmark::State& state) {
  for (auto _ : state) {
    std::memcpy(calc_string, kExpression.c_str(), kExpression.size() + 1);
    clear_on_next_number = 0;
    error = 0;
    Equal_function();
    benchmark::DoNotOptimize(calc_string);
  }
  if (error != 0) state.SkipWithError("the expression evaluated to Error");
  state.SetLabel(std::to_string(kExpression.size()) + " characters, result " + calc_string);
}

void evaluation_baseline(benchmark::State& state) {
  static char text[kCalcStringSize];
  double sum = 0;
  for (auto _ : state) {
    std::memcpy(text, kExpression.c_str(), kExpression.size() + 1);
    const char* at = text;
    while (*at != '\0') {
      char* end = nullptr;
      sum += std::strtod(at, &end);
      at = *end != '\0' ? end + 1 : end;  // over the operator after the number
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetLabel("strtod over the same number tokens");
}

BENCHMARK(evaluation);
BENCHMARK(evaluation_baseline);

}  // namespace

int main(int argc, char** argv) {
  bench::compare_ratio("evaluation", "evaluation_baseline", 2.0);
  return bench::run_main(argc, argv);
}
