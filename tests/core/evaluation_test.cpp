/*
 * Runs the calculator's evaluator on texts placed in calc_string and reads the result, or "Error",
 * back from the same buffer. Tables of expressions cover precedence, signs, limits, rounding and
 * length. Further tests look at calc_string_pos, new_number and new_operation, which show how far
 * the evaluator read, and one calls the two token readers directly. This state is global, so the
 * fixture clears the text and both flags before a test body runs.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "core/calc.h"

namespace {

// "1" and 399 zeros: beyond the largest double, so it converts to infinity.
const std::string kHuge = "1" + std::string(399, '0');

struct Evaluation {
  std::string expression;
  std::string text;  // result text, or "Error"
};

// Google Test finds this by argument-dependent lookup, so it must stay in the namespace of
// Evaluation. Some expressions run to over 1000 characters and would swamp a failure message.
void PrintTo(const Evaluation& e, std::ostream* os) {
  *os << (e.expression.size() > 40 ? e.expression.substr(0, 40) + "..." : e.expression);
}

class EvaluationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    memset(calc_string, 0, sizeof calc_string);
    clear_on_next_number = 0;
    error = 0;
  }
  void Evaluate(const std::string& expression) {
    // Strictly less, because the copy below also takes the terminating NUL. A failure here returns
    // from this helper only, so the caller's checks still run.
    ASSERT_LT(expression.size(), sizeof calc_string);
    memcpy(calc_string, expression.c_str(), expression.size() + 1);
    Equal_function();
  }
};

class EvaluationCase : public EvaluationTest,
                       public ::testing::WithParamInterface<Evaluation> {};

TEST_P(EvaluationCase, WritesResultTextOrError) {
  Evaluate(GetParam().expression);
  EXPECT_STREQ(calc_string, GetParam().text.c_str());
  EXPECT_EQ(error, GetParam().text == "Error" ? 1 : 0);
  EXPECT_EQ(clear_on_next_number, 1);
}

// Products and quotients bind first and equal ranks run left to right: 1+2*3-4*5 is 1+6-20 = -13,
// and 8/4/2 is 2/2 = 1, not 8/2 = 4.
INSTANTIATE_TEST_SUITE_P(
    Precedence, EvaluationCase,
    ::testing::Values(Evaluation{"1+2*3-4*5", "-13"}, Evaluation{"2+3*4", "14"},
                      Evaluation{"2*3+4", "10"}, Evaluation{"2*3*4", "24"},
                      Evaluation{"1-2*3*4", "-23"}, Evaluation{"8/4/2", "1"},
                      Evaluation{"10-2-3", "5"}, Evaluation{"1-8/4/2", "0"},
                      Evaluation{"5", "5"}));

// A minus at the start or right after an operator is a sign: 5--3 is 5-(-3) = 8.
INSTANTIATE_TEST_SUITE_P(
    Signs, EvaluationCase,
    ::testing::Values(Evaluation{"-5+3", "-2"}, Evaluation{"5*-3", "-15"},
                      Evaluation{"5--3", "8"}, Evaluation{"-.5*2", "-1"},
                      Evaluation{".5+.5", "1"}, Evaluation{"-0+1", "1"},
                      Evaluation{"0.3333333*3", "0.9999999"}));

// A zero on either side of a division is an error, even a computed one: in 2*0/5 the product 0
// becomes the dividend.
INSTANTIATE_TEST_SUITE_P(
    ZeroRule, EvaluationCase,
    ::testing::Values(Evaluation{"0/5", "Error"}, Evaluation{"2*0/5", "Error"},
                      Evaluation{"1+0/5", "Error"}, Evaluation{"5/0", "Error"},
                      Evaluation{"1+5/0", "Error"}, Evaluation{"5/-0", "Error"}));

// The limit of 2147383646 either way applies to intermediate results, but not to operands that the
// next step brings back into range. So 3000000000/2 passes, while 50000*50000/100000 fails at
// 2500000000 although the quotient would be 25000.
INSTANTIATE_TEST_SUITE_P(
    RangeLimit, EvaluationCase,
    ::testing::Values(Evaluation{"2147383646", "2147383646"},
                      Evaluation{"-2147383646", "-2147383646"},
                      Evaluation{"2147383647", "Error"}, Evaluation{"-2147383647", "Error"},
                      Evaluation{"2147383646+1", "Error"},
                      Evaluation{"2147383646+0.5", "Error"},
                      Evaluation{"1000000000+1000000000", "2000000000"},
                      Evaluation{"2000000000+200000000", "Error"},
                      Evaluation{"100000*100000", "Error"},
                      Evaluation{"50000*50000/100000", "Error"},
                      Evaluation{"3000000000-3000000000", "0"},
                      Evaluation{"3000000000/2", "1500000000"},
                      Evaluation{"3000000000-1*3000000000", "Error"}));

// Infinite tokens, and the NaN that arises where they meet, are out of range.
INSTANTIATE_TEST_SUITE_P(
    NotANumber, EvaluationCase,
    ::testing::Values(Evaluation{kHuge, "Error"}, Evaluation{kHuge + "-" + kHuge, "Error"},
                      Evaluation{"-" + kHuge + "+" + kHuge, "Error"},
                      Evaluation{kHuge + "/" + kHuge, "Error"},
                      Evaluation{kHuge + "*0", "Error"}, Evaluation{"1+" + kHuge + "*0", "Error"}));

// At most seven decimals are kept, rounded, without trailing zeros: 2.99999995 carries up to 3. A
// tiny negative value keeps its sign, so -0.00000001 gives -0 while -0 itself gives 0.
INSTANTIATE_TEST_SUITE_P(
    ResultText, EvaluationCase,
    ::testing::Values(Evaluation{"10/4", "2.5"}, Evaluation{"-1.5", "-1.5"},
                      Evaluation{"1000000.5", "1000000.5"}, Evaluation{"0.1+0.2", "0.3"},
                      Evaluation{"1/3", "0.3333333"}, Evaluation{"-1/3", "-0.3333333"},
                      Evaluation{"2/3", "0.6666667"}, Evaluation{"2.9999999", "2.9999999"},
                      Evaluation{"2.99999995", "3"}, Evaluation{"0.00000004", "0"},
                      Evaluation{"0.00000006", "0.0000001"}, Evaluation{"0*-1", "0"},
                      Evaluation{"-0", "0"}, Evaluation{"-0.00000001", "-0"},
                      Evaluation{"-0.00000004", "-0"}, Evaluation{"0.00000005", "0."},
                      Evaluation{"-0.00000005", "-0."}, Evaluation{"4/11", "0.3636364"}));

// Texts of the single-precision comparison; a double one would give the other seventh digit.
INSTANTIATE_TEST_SUITE_P(
    SinglePrecisionDigits, EvaluationCase,
    ::testing::Values(Evaluation{"5/6", "0.8333334"}, Evaluation{"7/12", "0.5833334"},
                      Evaluation{"4/27", "0.1481482"}, Evaluation{"6/7", "0.8571428"},
                      Evaluation{"2/13", "0.1538461"}, Evaluation{"5/14", "0.3571428"},
                      Evaluation{"13/18", "0.7222223"}));

// Gives 2*terms-1 characters that add up to terms: Ones(505) has 1009 characters and evaluates to
// 505. With "2" in front, Ones(508) starts with 21, hence 21+507 = 528.
std::string Ones(int terms) {
  std::string text = "1";
  for (int i = 1; i < terms; i++) text += "+1";
  return text;
}

// 1009 characters, the longest text the "=" key accepts.
INSTANTIATE_TEST_SUITE_P(
    Capacity, EvaluationCase,
    ::testing::Values(Evaluation{Ones(505), "505"},
                      Evaluation{std::string(1008, '0') + "5", "5"},
                      Evaluation{"-" + std::string(1007, '0') + "5", "-5"},
                      Evaluation{"0." + std::string(1006, '0') + "5", "0"},
                      Evaluation{"1" + std::string(1008, '0'), "Error"}));

// Longer texts than the keys allow: the terminator fits up to 1016 characters, and a text
// whose terminator would be cut short is refused rather than read without its end.
INSTANTIATE_TEST_SUITE_P(
    BeyondTheKeys, EvaluationCase,
    ::testing::Values(Evaluation{"2" + Ones(508), "528"}, Evaluation{Ones(509), "Error"}));

// The nine characters are followed by "!0!", so reading up to the second mark ends at 12. The 0
// between the marks is then the last number read.
TEST_F(EvaluationTest, ReadsNoFurtherThanTheSecondTerminatorMark) {
  Evaluate("1+2*3-4*5");
  EXPECT_EQ(calc_string_pos, static_cast<int32_t>(strlen("1+2*3-4*5!0!")));
  EXPECT_EQ(new_number, 0.0);
  EXPECT_EQ(new_operation, '!');
}

TEST_F(EvaluationTest, LongestTextTakesItsTerminatorWithinTheLine) {
  const std::string expression = Ones(505);
  ASSERT_EQ(expression.size(), 1009u);
  memset(calc_string, 'x', sizeof calc_string);
  memcpy(calc_string, expression.c_str(), expression.size() + 1);
  Equal_function();
  EXPECT_STREQ(calc_string, "505");
  EXPECT_EQ(calc_string_pos, 1012);  // the whole "!0!" was there to be read
  // Index 1012 is left out because the NUL after the marks may land there: 1009 characters and
  // three marks fill 0 to 1011.
  for (size_t i = 1013; i < sizeof calc_string; i++) EXPECT_EQ(calc_string[i], 'x') << i;
}

struct Stop {
  std::string expression;
  std::string read_until;  // prefix of the terminated text read before the failure
  double last_number;
};

class FailureStops : public EvaluationTest, public ::testing::WithParamInterface<Stop> {};

TEST_P(FailureStops, ReadsNothingAfterTheFailingStep) {
  Evaluate(GetParam().expression);
  EXPECT_STREQ(calc_string, "Error");
  // Only the length of read_until counts: "0/5+7+" puts the position at 6, with the 8 still
  // unread.
  EXPECT_EQ(calc_string_pos, static_cast<int32_t>(GetParam().read_until.size()));
  EXPECT_EQ(new_number, GetParam().last_number);
}

// Reading runs ahead of the arithmetic: 0/5 fails only once 7 and the + after it are read, whereas
// the zero divisor in 1+5/0*2+3 stops it right after the *.
INSTANTIATE_TEST_SUITE_P(
    EvaluationTest, FailureStops,
    ::testing::Values(Stop{"0/5+7+8", "0/5+7+", 7.0},
                      Stop{"2000000000+200000000+1+2", "2000000000+200000000+1+", 1.0},
                      Stop{"1+5/0*2+3", "1+5/0*", 0.0},
                      Stop{"3000000000-1*3000000000", "3000000000-1*3000000000!", 3e9}));

struct Token {
  std::string text;  // already terminated
  int32_t start;
  double number;
  int32_t end;  // position of the character that ended the token
};

class NumberReader : public EvaluationTest, public ::testing::WithParamInterface<Token> {};

// The readers depend on this order: the number reader leaves the position on the operator, and the
// operation reader takes it and steps one past. Calling them directly means the text must bring
// its own end marks.
TEST_P(NumberReader, StopsOnTheOperatorAfterTheToken) {
  memcpy(calc_string, GetParam().text.c_str(), GetParam().text.size() + 1);
  calc_string_pos = GetParam().start;
  Read_new_number();
  EXPECT_EQ(new_number, GetParam().number);
  EXPECT_EQ(calc_string_pos, GetParam().end);
  const char ending = calc_string[GetParam().end];
  Read_new_operation();
  EXPECT_EQ(new_operation, ending);
  EXPECT_EQ(calc_string_pos, GetParam().end + 1);
}

// In 5--3 the token starts at index 2, on the second minus, so it reads as -3 and ends at 4.
INSTANTIATE_TEST_SUITE_P(EvaluationTest, NumberReader,
                         ::testing::Values(Token{"-.5*2!0!", 0, -0.5, 3},
                                           Token{"5--3!0!", 2, -3.0, 4},
                                           Token{"12.25/4!0!", 0, 12.25, 5},
                                           Token{"7!0!", 2, 0.0, 3}));

}  // namespace
