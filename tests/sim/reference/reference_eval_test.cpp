// The reference evaluator and its judgement: right outcomes pass, wrong ones are caught,
// and the cases it cannot decide are left undecided rather than misjudged.
#include "sim/reference/reference_eval.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct Judged {
  std::string expression;
  std::string result;  // the text an evaluation left; "Error" with error 1
  sim::Verdict verdict;
};

std::ostream& operator<<(std::ostream& out, const Judged& c) {
  return out << c.expression << " -> " << c.result;
}

class Judgement : public testing::TestWithParam<Judged> {};

TEST_P(Judgement, GivesTheVerdict) {
  const Judged& c = GetParam();
  char why[200] = "";
  const int error = c.result == "Error" ? 1 : 0;
  EXPECT_EQ(sim::judge_evaluation(c.expression.c_str(), c.expression.size(), c.result.c_str(),
                                  error, why, sizeof why),
            c.verdict)
      << why;
}

using sim::Verdict;

// Outcomes a correct evaluation gives, with the seventh digit one off where the result
// text's bisection makes it so.
INSTANTIATE_TEST_SUITE_P(
    RightOutcomes, Judgement,
    testing::Values(Judged{"1+2*3-4*5", "-13", Verdict::Agrees},
                    Judged{"1-8/4/2", "0", Verdict::Agrees},
                    Judged{"5--3", "8", Verdict::Agrees},
                    Judged{"-.5*2", "-1", Verdict::Agrees},
                    Judged{"5/6", "0.8333334", Verdict::Agrees},
                    Judged{"-0.00000001", "-0", Verdict::Agrees},
                    Judged{"0.00000005", "0.", Verdict::Agrees},
                    Judged{"0/5", "Error", Verdict::Agrees},
                    Judged{"1+5/0", "Error", Verdict::Agrees},
                    Judged{"2*0/5", "Error", Verdict::Agrees},
                    Judged{"2147383646+1", "Error", Verdict::Agrees},
                    Judged{"100000*100000", "Error", Verdict::Agrees},
                    Judged{"1000000000+1000000000", "2000000000", Verdict::Agrees}));

INSTANTIATE_TEST_SUITE_P(
    WrongOutcomes, Judgement,
    testing::Values(Judged{"2+3*4", "20", Verdict::Disagrees},   // left to right, no precedence
                    Judged{"10-2-3", "11", Verdict::Disagrees},  // right to left
                    Judged{"1/3", "0.3333", Verdict::Disagrees},
                    Judged{"0/5", "0", Verdict::Disagrees},      // zero dividend
                    Judged{"5", "Error", Verdict::Disagrees},
                    Judged{"2147383646+1", "2147383647", Verdict::Disagrees},
                    Judged{"2000000000+200000000", "-2094967296", Verdict::Disagrees},
                    Judged{"5+", "5", Verdict::Disagrees},      // no expression
                    Judged{"5..3", "5.3", Verdict::Disagrees}));

// Values the app may fail or pass depending on which running values it tests, numbers
// too large or small for a double, and results that cancel most of their digits.
INSTANTIATE_TEST_SUITE_P(
    Undecided, Judgement,
    testing::Values(Judged{"3000000000-3000000000", "0", Verdict::NotCompared},
                    Judged{"3000000000-3000000000", "Error", Verdict::NotCompared},
                    Judged{"50000*50000/100000", "Error", Verdict::NotCompared},
                    Judged{"2147383646.0000000001", "Error", Verdict::NotCompared},
                    Judged{"1" + std::string(400, '0') + "*0", "Error", Verdict::NotCompared},
                    Judged{"0." + std::string(400, '0') + "1/5", "Error", Verdict::NotCompared},
                    Judged{"2147383645.9+0.1-2147383646", "0", Verdict::NotCompared}));

TEST(ReferenceEvaluate, ReadsLongTokensAndSignedNumbers) {
  const std::string long_number = std::string(300, '9') + "/" + std::string(299, '9');
  const sim::ReferenceOutcome big = sim::reference_evaluate(long_number.c_str(), long_number.size());
  ASSERT_EQ(big.kind, sim::ReferenceKind::Value);
  EXPECT_NEAR(static_cast<double>(big.value), 10.0, 1e-9);
  EXPECT_TRUE(big.left_range);
  EXPECT_FALSE(big.sum_left_range);

  const char* signed_text = "-5*-3--2";
  const sim::ReferenceOutcome value = sim::reference_evaluate(signed_text, std::strlen(signed_text));
  ASSERT_EQ(value.kind, sim::ReferenceKind::Value);
  EXPECT_EQ(value.value, 17.0L);
  EXPECT_FALSE(value.left_range || value.near_limit || value.wild);
}

TEST(ResultForm, AcceptsResultTextsOnly) {
  for (const char* text : {"0", "-0", "0.", "-0.", "14", "-2147383646", "0.3333333", "-1.5"})
    EXPECT_TRUE(sim::is_result_form(text)) << text;
  for (const char* text : {"", "-", ".5", "1.23456789", "12345678901", "1+2", "Error", "1e5"})
    EXPECT_FALSE(sim::is_result_form(text)) << text;
}

}  // namespace
