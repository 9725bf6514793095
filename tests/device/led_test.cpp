/*
 * Checks LEDSet and two queries against a fake MPUSetLED that stores the words it is given and
 * answers with a status the test picks. One table serves two tests, with an accepting and with a
 * failing MPU. Words pile up across calls, so they must be cleared before each checked one.
 */
#include "device/led.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/mpu.h"

namespace {
std::vector<uint32_t> handed_words;  // every word the module handed over
int mpu_result = 0;                  // what the fake MPU answers
}  // namespace

extern "C" int MPUSetLED(uint32_t command) {
  handed_words.push_back(command);
  return mpu_result;
}

namespace {

struct LedCase {
  int led, mode, mid, low;
  int status;     // with an MPU that accepts every word
  bool handed;    // whether a word reaches the MPU
  uint32_t word;  // the word, when one does
};

class LedSetTest : public ::testing::TestWithParam<LedCase> {
 protected:
  void SetUp() override {
    handed_words.clear();
    mpu_result = 0;
  }
};

TEST_P(LedSetTest, HandsOverTheWordOrRefuses) {
  const LedCase& c = GetParam();
  EXPECT_EQ(LEDSet(c.led, c.mode, c.mid, c.low), c.status);
  if (c.handed) {
    // Equality with a one-word vector also rules out a second hand-over.
    EXPECT_EQ(handed_words, std::vector<uint32_t>{c.word});
  } else {
    EXPECT_TRUE(handed_words.empty());
  }
}

TEST_P(LedSetTest, ReportsAFailingMpuAsMinus110) {
  const LedCase& c = GetParam();
  if (!c.handed) GTEST_SKIP() << "refused before the MPU is asked";
  // One negative and one positive status, since either must turn into -110.
  for (int failure : {-1, 5}) {
    handed_words.clear();
    mpu_result = failure;
    EXPECT_EQ(LEDSet(c.led, c.mode, c.mid, c.low), -110) << "MPU status " << failure;
    EXPECT_EQ(handed_words, std::vector<uint32_t>{c.word});
  }
}

// From the top, the bytes are LED, mode, mid and low: 1, 1, 2, 1 gives 0x01010201. With mode 0 the
// lower half is 0x0200 whatever the codes. Accepted are LEDs 0 to 3, modes 0 and 1 and, in mode 1,
// codes 0 to 2; the other rows give -250 before the MPU is asked.
INSTANTIATE_TEST_SUITE_P(
    Words, LedSetTest,
    ::testing::Values(
        // The start's four calls.
        LedCase{0, 0, 0, 0, 0, true, 0x00000200}, LedCase{1, 0, 0, 0, 0, true, 0x01000200},
        LedCase{2, 0, 0, 0, 0, true, 0x02000200}, LedCase{3, 0, 0, 0, 0, true, 0x03000200},
        // Mode 0 does not look at the codes.
        LedCase{2, 0, 9, 9, 0, true, 0x02000200}, LedCase{1, 0, -1, 3, 0, true, 0x01000200},
        // Mode 1, every field.
        LedCase{1, 1, 2, 1, 0, true, 0x01010201}, LedCase{0, 1, 0, 0, 0, true, 0x00010000},
        LedCase{3, 1, 1, 2, 0, true, 0x03010102}, LedCase{2, 1, 2, 2, 0, true, 0x02010202},
        // Invalid arguments.
        LedCase{3, 1, 3, 0, -250, false, 0}, LedCase{0, 1, 0, 3, -250, false, 0},
        LedCase{0, 1, -1, 0, -250, false, 0}, LedCase{0, 1, 3, 3, -250, false, 0},
        LedCase{0, 2, 0, 0, -250, false, 0}, LedCase{0, -1, 0, 0, -250, false, 0},
        LedCase{4, 0, 0, 0, -250, false, 0}, LedCase{-1, 0, 0, 0, -250, false, 0},
        LedCase{256, 0, 0, 0, -250, false, 0}, LedCase{4, 7, 7, 7, -250, false, 0}));

// Read as unsigned, -1 becomes a huge number, so one upper bound rejects negatives as well.
TEST(LedIsSupported, TakesTheNumberAsUnsigned) {
  for (int led : {0, 1, 2, 3}) EXPECT_EQ(LEDIsSupported(led), 1) << led;
  for (int led : {4, -1, 256, 0x01000000, -2147483647 - 1})
    EXPECT_EQ(LEDIsSupported(led), 0) << led;
}

TEST(LedGetDeviceModel, CopiesTheNameWithItsNul) {
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(LEDGetDeviceModel(buffer), buffer);
  // Five characters and the NUL fill six bytes; comparing all eight shows that the two after them
  // stay untouched.
  EXPECT_EQ(std::memcmp(buffer, "DC290\0xx", sizeof buffer), 0);
  EXPECT_STREQ(gModelString, "DC290");
}

}  // namespace
