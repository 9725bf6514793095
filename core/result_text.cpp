#include <math.h>
#include <stdio.h>
#include <string.h>

#include "core/calc.h"

namespace {

constexpr double kRoundingBias = 0.00000005;
constexpr double kFractionThreshold = 0.0000001;
constexpr double kFirstStepWidth = 250000000.0;
constexpr int32_t kFirstCandidate = 500000000;
constexpr double kSmallestStepWidth = 0.5;
constexpr double kCandidateDivisor = 1000000000.0;
constexpr int32_t kLargestPower = 100000000;
constexpr int kDigitsKept = 7;
constexpr int kDigitTextSize = 16;  // nine digits and the NUL, with room to spare

// snprintf may not read the buffer it writes, so each piece is built in a copy.
using Digit_text = char[kDigitTextSize];

void Add_leading_zero(Digit_text& digits) {
  Digit_text piece;
  if (snprintf(piece, sizeof piece, "%s0", digits) < kDigitTextSize) {
    memcpy(digits, piece, sizeof digits);
  }
}

void Add_candidate(Digit_text& digits, int32_t candidate) {
  Digit_text piece;
  if (snprintf(piece, sizeof piece, "%s%d", digits, candidate) < kDigitTextSize) {
    memcpy(digits, piece, sizeof digits);
  }
}

}  // namespace

void Write_result_text(double value) {
  bool negative = false;
  // A zero of negative sign is not below zero and gets no sign.
  if (value < 0.0) {
    negative = true;
    value = -value;
  }
  value += kRoundingBias;
  const int32_t integer_part = static_cast<int32_t>(floor(value));
  const double fraction = value - static_cast<double>(integer_part);

  if (fraction < kFractionThreshold) {
    if (negative) {
      snprintf(calc_string, sizeof calc_string, "-%d", integer_part);
    } else {
      snprintf(calc_string, sizeof calc_string, "%d", integer_part);
    }
    return;
  }

  int32_t candidate = kFirstCandidate;
  for (double step = kFirstStepWidth; step > kSmallestStepWidth; step /= 2.0) {
    // The candidate is compared through its single-precision value, coarse above 2^24.
    const double quotient =
        static_cast<double>(static_cast<float>(candidate)) / kCandidateDivisor;
    if (fraction > quotient) {
      candidate += static_cast<int32_t>(step);
    } else {
      candidate -= static_cast<int32_t>(step);
    }
  }

  Digit_text digits = {};
  for (int32_t power = kLargestPower; candidate < power; power /= 10) Add_leading_zero(digits);
  Add_candidate(digits, candidate);

  digits[kDigitsKept] = '\0';
  for (int i = kDigitsKept - 1; i >= 0 && digits[i] == '0'; i--) digits[i] = '\0';

  if (negative) {
    snprintf(calc_string, sizeof calc_string, "-%d.%s", integer_part, digits);
  } else {
    snprintf(calc_string, sizeof calc_string, "%d.%s", integer_part, digits);
  }
}
