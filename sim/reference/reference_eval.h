// An evaluator of calculator expressions written apart from the application's own, in
// long double with ordinary precedence, and the judgement of an evaluation's outcome.
#pragma once
#include <cstddef>

namespace sim {

constexpr long double kReferenceRangeLimit = 2147383646.0L;

enum class ReferenceKind {
  Value,     // the expression has a value
  ZeroRule,  // a division with a zero dividend or divisor
  Malformed  // not an expression the key handler can build
};

struct ReferenceOutcome {
  ReferenceKind kind = ReferenceKind::Malformed;
  long double value = 0;   // ReferenceKind::Value: the exact-ish value
  long double bound = 0;   // bound on how far double arithmetic can stray from `value`
  bool wild = false;       // some value beyond 1e300 or a non-zero one below 1e-290
  bool near_limit = false; // some value within the rounding margin of the range limit
  bool left_range = false; // a number, product or sum lay beyond the range limit
  bool sum_left_range = false;  // a sum of two or more terms, or the whole value, did
};

// Evaluates `length` characters of `text`: numbers ("-"? digits with at most one ".")
// joined by + - * /, products and quotients before sums, left to right.
ReferenceOutcome reference_evaluate(const char* text, std::size_t length);

enum class Verdict {
  Agrees,        // the outcome is the one the reference requires
  NotCompared,   // the reference cannot decide (wild values, near the limit, ill-conditioned)
  Disagrees
};

// Judges what an evaluation of `expression` left behind: `result` is the text and
// `error` the flag. On Disagrees `why` (if given) says what was expected.
Verdict judge_evaluation(const char* expression, std::size_t length, const char* result,
                         int error, char* why, std::size_t why_size);

// A result text: "-"? digits, then optionally "." and at most seven digits.
bool is_result_form(const char* text);

}  // namespace sim
