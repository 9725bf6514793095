/*
 * Judges a calculator's answer by working the expression out again in long double. A recursive
 * descent goes from Expression through Term to Number, and each value carries a bound on how far a
 * double-precision evaluation may stray from it. Note inspects intermediate values and leaves
 * flags in the outcome, which are not cleared again. judge_evaluation compares only where flags
 * and bound make the expected answer certain, and otherwise returns NotCompared.
 */
#include "sim/reference/reference_eval.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sim {
namespace {

// Relative: rounding x to a double moves it by at most |x| times this, for normal values.
constexpr long double kHalfUlp = 1.0L / 9007199254740992.0L;  // 2^-53, a double's rounding
constexpr long double kHuge = 1e300L;
constexpr long double kTiny = 1e-290L;
constexpr long double kLimitMargin = 1e-15L;  // relative, a few doubles' steps at the limit
// A tenth of kTolerance, so an expression let through for comparison uses up little of the
// tolerance with rounding.
constexpr long double kConditionLimit = 1e-7L;  // double error allowed before we stop judging
constexpr long double kTolerance = 1e-6L;

// A value and a bound on the distance of its double-precision counterpart.
struct Approx {
  long double value;
  long double error;
};

// The cursor over [at, end), which needs no terminator. Flags about values go to *out; zero_rule
// tells reference_evaluate why parsing stopped.
struct Parser {
  const char* at;
  const char* end;
  ReferenceOutcome* out;
  bool zero_rule = false;
  bool malformed = false;
};

// Sorts a magnitude against the range limit: clearly inside, within the margin on either side, or
// clearly beyond. The margin grows with x.error, so a value whose double counterpart could fall on
// either side only sets near_limit.
void Note(Parser& parser, const Approx& x, bool is_sum) {
  const long double magnitude = std::fabs(x.value);
  // Written as a negated comparison so that NaN counts as wild too. Zero is exempt from the lower
  // bound.
  if (!(magnitude <= kHuge) || (magnitude != 0 && magnitude < kTiny)) parser.out->wild = true;
  const long double margin = kReferenceRangeLimit * kLimitMargin + x.error;
  if (magnitude >= kReferenceRangeLimit - margin) {
    if (magnitude <= kReferenceRangeLimit + margin) {
      parser.out->near_limit = true;
    } else {
      parser.out->left_range = true;
      if (is_sum) parser.out->sum_left_range = true;
    }
  }
}

bool Is_digit(char c) { return c >= '0' && c <= '9'; }

// "-"? then digits and at most one ".", with at least one digit.
bool Number(Parser& parser, Approx* number) {
  const char* start = parser.at;
  const char* p = parser.at;
  if (p < parser.end && *p == '-') ++p;
  int digits = 0;
  int points = 0;
  while (p < parser.end && (Is_digit(*p) || *p == '.')) {
    if (*p == '.') ++points; else ++digits;
    ++p;
  }
  const std::size_t length = static_cast<std::size_t>(p - start);
  // strtold needs a terminated string, which the input need not be. The scan above has also kept
  // out exponents and hexadecimal, which strtold would accept.
  char token[2048];
  if (digits == 0 || points > 1 || length >= sizeof token) {
    parser.malformed = true;
    return false;
  }
  std::memcpy(token, start, length);
  token[length] = '\0';
  number->value = std::strtold(token, nullptr);
  number->error = std::fabs(number->value) * kHalfUlp;
  parser.at = p;
  Note(parser, *number, false);
  return true;
}

// Expands (a + ea)(b + eb) and bounds all that is not ab, then adds the rounding of the result.
// With u = 2^-53, 3 * 2 has operand errors 3u and 2u: 6u + 6u, plus 6u for rounding, gives about
// 18u.
Approx Product(const Approx& a, const Approx& b) {
  const long double value = a.value * b.value;
  const long double spread = std::fabs(a.value) * b.error + std::fabs(b.value) * a.error +
                             a.error * b.error;
  return {value, spread + (std::fabs(value) + spread) * kHalfUlp};
}

// The divisor may shrink by its own error, so the spread is divided by the smallest size it can
// have. 6 / 3 gives (6u + 2 * 3u) / 3 + 2u, about 6u. Term refuses a zero divisor before coming
// here.
Approx Quotient(const Approx& a, const Approx& b) {
  const long double value = a.value / b.value;
  const long double room = std::fabs(b.value) - b.error;
  const long double spread =
      room > 0 ? (a.error + std::fabs(value) * b.error) / room : HUGE_VALL;
  return {value, spread + (std::fabs(value) + spread) * kHalfUlp};
}

// Errors add even when the values cancel: 1000000.1 - 1000000 is about 0.1 but keeps a bound near
// 2.2e-10, set by the size of the operands.
Approx Sum(const Approx& a, const Approx& b, bool subtract) {
  const long double value = subtract ? a.value - b.value : a.value + b.value;
  const long double spread = a.error + b.error;
  return {value, spread + (std::fabs(value) + spread) * kHalfUlp};
}

// number (("*" | "/") number)*
bool Term(Parser& parser, Approx* term) {
  // The minus sign belongs to Number, so "2*-3" is valid and "1--2" gives 3.
  if (!Number(parser, term)) return false;
  while (parser.at < parser.end && (*parser.at == '*' || *parser.at == '/')) {
    const char operation = *parser.at++;
    Approx factor;
    if (!Number(parser, &factor)) return false;
    if (operation == '/') {
      // A zero dividend counts as well, so "0/5" ends here just like "5/0". Parsing stops at once
      // and the rest of the text is not looked at.
      if (term->value == 0 || factor.value == 0) {
        parser.zero_rule = true;
        return false;
      }
      *term = Quotient(*term, factor);
    } else {
      *term = Product(*term, factor);
    }
    Note(parser, *term, false);
  }
  return true;
}

// term (("+" | "-") term)*
bool Expression(Parser& parser, Approx* sum) {
  if (!Term(parser, sum)) return false;
  while (parser.at < parser.end && (*parser.at == '+' || *parser.at == '-')) {
    const bool subtract = *parser.at++ == '-';
    Approx term;
    if (!Term(parser, &term)) return false;
    *sum = Sum(*sum, term, subtract);
    Note(parser, *sum, true);
  }
  if (parser.at != parser.end) {
    parser.malformed = true;
    return false;
  }
  // Covers a lone term, which the loop never notes as a sum: a single product beyond the limit
  // must set sum_left_range too.
  Note(parser, *sum, true);
  return true;
}

void Say(char* why, std::size_t why_size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// A null or zero-sized buffer means the caller wants no reason; longer messages are cut to fit and
// still terminated.
void Say(char* why, std::size_t why_size, const char* format, ...) {
  if (why == nullptr || why_size == 0) return;
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(why, why_size, format, arguments);
  va_end(arguments);
}

}  // namespace

// Flags may be set even when the kind is not Value, but value and bound are filled in only for
// Value.
ReferenceOutcome reference_evaluate(const char* text, std::size_t length) {
  ReferenceOutcome outcome;
  Parser parser{text, text + length, &outcome};
  Approx sum{0, 0};
  if (Expression(parser, &sum)) {
    outcome.kind = ReferenceKind::Value;
    outcome.value = sum.value;
    outcome.bound = sum.error;
  } else {
    outcome.kind = parser.zero_rule ? ReferenceKind::ZeroRule : ReferenceKind::Malformed;
  }
  return outcome;
}

// Accepts an optional minus, one to ten whole digits and at most seven decimals: "-12.5" passes,
// ".5" and "1e5" do not.
bool is_result_form(const char* text) {
  const char* p = text;
  if (*p == '-') ++p;
  int whole = 0;
  while (Is_digit(*p)) ++p, ++whole;
  if (whole == 0 || whole > 10) return false;
  if (*p == '.') {
    ++p;
    int fraction = 0;
    while (Is_digit(*p)) ++p, ++fraction;
    if (fraction > 7) return false;
  }
  return *p == '\0';
}

// The expression is taken by length, the result must be terminated. A reason is written only with
// Disagrees.
Verdict judge_evaluation(const char* expression, std::size_t length, const char* result,
                         int error, char* why, std::size_t why_size) {
  const ReferenceOutcome reference = reference_evaluate(expression, length);
  const bool shows_error = error == 1 && std::strcmp(result, "Error") == 0;
  switch (reference.kind) {
    case ReferenceKind::Malformed:
      Say(why, why_size, "\"=\" was accepted on a text that is no expression");
      return Verdict::Disagrees;
    case ReferenceKind::ZeroRule:
      // Extreme values before the division may have become zero or infinite in double precision,
      // so the outcome there is not certain.
      if (reference.wild) return Verdict::NotCompared;
      if (shows_error) return Verdict::Agrees;
      Say(why, why_size, "a division with a zero operand must give \"Error\"");
      return Verdict::Disagrees;
    case ReferenceKind::Value:
      break;
  }
  if (reference.wild) return Verdict::NotCompared;
  // Tested before near_limit and left_range: one sum clearly beyond the limit settles the answer,
  // whatever the other values did. A product that left the range and came back in the sum settles
  // nothing.
  if (reference.sum_left_range) {
    if (shows_error) return Verdict::Agrees;
    Say(why, why_size, "a sum of %.17Lg lies beyond the range limit and must give \"Error\"",
        reference.value);
    return Verdict::Disagrees;
  }
  if (reference.near_limit || reference.left_range) return Verdict::NotCompared;
  // Below 1 the text's seven decimals decide, so the tolerance is absolute there.
  const long double scale = std::fmax(1.0L, std::fabs(reference.value));
  // Differences of numbers near 1e9 carry a bound of about 2.2e-7, so one that comes out below 1
  // is not judged.
  if (reference.bound > kConditionLimit * scale) return Verdict::NotCompared;
  if (error != 0 || !is_result_form(result)) {
    Say(why, why_size, "expected a result near %.10Lg", reference.value);
    return Verdict::Disagrees;
  }
  const long double shown = std::strtold(result, nullptr);
  // 1/3 shown as 0.3333333 is off by about 3.3e-8 and agrees; for a value of 2000000 the tolerance
  // grows to 2.
  if (std::fabs(shown - reference.value) <= kTolerance * scale) return Verdict::Agrees;
  Say(why, why_size, "expected a result near %.10Lg", reference.value);
  return Verdict::Disagrees;
}

}  // namespace sim
