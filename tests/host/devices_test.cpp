/*
 * Calls the device functions the application uses (MPUSetLED, PARMGetProductInfo and the LCD
 * controller switches) and checks the outcome through the host's own view of the devices. An LED
 * word is decoded into state, state into a look, and a look with a time into lit or dark. The
 * fixture counts change notifications, so tests can tell a real change from a refused or repeated
 * call. Device state is shared by the whole process and is reset around each fixture test.
 */
#include "host/devices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "host/notify.h"
#include "host/reset.h"
#include "platform/lm.h"
#include "platform/mpu.h"
#include "platform/parm.h"

namespace {

using namespace std::chrono_literals;
using host::leds::Blink;
using host::leds::Color;
using host::leds::Look;

class DevicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::reset_all();
    // Registered after the reset, so that nothing the reset does is counted.
    host::set_change_listener([this] { ++changes; });
  }
  void TearDown() override {
    // The listener captures this fixture, so it is removed before the fixture goes away and before
    // the reset can call it.
    host::set_change_listener(nullptr);
    host::reset_all();
  }
  int changes = 0;
};

// A word and the fields expected from it. The top byte is the LED number, bit 16 the mode, bits 8
// and 9 the mid code, bits 0 and 1 the low code. For example 0x01010201 is LED 1, mode 1, mid code
// 2 and low code 1, which looks amber and blinks slowly.
struct WordCase {
  uint32_t word;
  int led;
  int mode, mid, low;
  Look look;
};

class MpuWordTest : public DevicesTest, public ::testing::WithParamInterface<WordCase> {};

TEST_P(MpuWordTest, DecodesTheWordIntoItsLed) {
  const WordCase& c = GetParam();
  EXPECT_EQ(MPUSetLED(c.word), 0);
  const auto state = host::leds::state();
  for (int n = 0; n < 4; ++n) {
    // A word may touch only the LED it names; the other three must still be unset after the reset.
    if (n != c.led) {
      EXPECT_FALSE(state[n].set) << n;
      continue;
    }
    EXPECT_TRUE(state[n].set);
    EXPECT_EQ(state[n].word, c.word);
    EXPECT_EQ(state[n].mode, c.mode);
    EXPECT_EQ(state[n].mid_code, c.mid);
    EXPECT_EQ(state[n].low_code, c.low);
    EXPECT_EQ(host::leds::look(state[n]), c.look);
  }
  EXPECT_EQ(changes, 1);
}

// In mode 1 the mid code picks the colour and the low code the pace. In mode 0 the accepted words
// carry 0x200, yet the mid code is expected to read back as 0 and the LED to be off.
INSTANTIATE_TEST_SUITE_P(
    Words, MpuWordTest,
    ::testing::Values(WordCase{0x00000200, 0, 0, 0, 0, {Color::Off, Blink::Steady}},
                      WordCase{0x03000200, 3, 0, 0, 0, {Color::Off, Blink::Steady}},
                      WordCase{0x00010000, 0, 1, 0, 0, {Color::Off, Blink::Steady}},
                      WordCase{0x02010100, 2, 1, 1, 0, {Color::Green, Blink::Steady}},
                      WordCase{0x01010201, 1, 1, 2, 1, {Color::Amber, Blink::Slow}},
                      WordCase{0x03010102, 3, 1, 1, 2, {Color::Green, Blink::Fast}},
                      WordCase{0x02010001, 2, 1, 0, 1, {Color::Off, Blink::Slow}},
                      WordCase{0x00010202, 0, 1, 2, 2, {Color::Amber, Blink::Fast}}));

class MalformedWordTest : public DevicesTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(MalformedWordTest, IsRefusedAndChangesNothing) {
  // Gives LED 1 a known word first, so that a malformed word for the same LED would show if it
  // overwrote anything.
  ASSERT_EQ(MPUSetLED(0x01010100), 0);
  const auto before = host::leds::state();
  changes = 0;
  EXPECT_NE(MPUSetLED(GetParam()), 0);
  const auto after = host::leds::state();
  for (int n = 0; n < 4; ++n) {
    EXPECT_EQ(after[n].set, before[n].set);
    EXPECT_EQ(after[n].word, before[n].word);
  }
  EXPECT_EQ(changes, 0);
  // The list of words keeps what was sent, refused words included, while the LED state keeps only
  // what was accepted.
  EXPECT_EQ(host::leds::words(), (std::vector<uint32_t>{0x01010100, GetParam()}));
}

// Each word breaks one rule. 0x04000200, for instance, is the accepted off word 0x00000200 with an
// LED number one past the last, 3.
INSTANTIATE_TEST_SUITE_P(Words, MalformedWordTest,
                         ::testing::Values(0x04000200u,    // no fifth LED
                                           0xFF000200u,    // nor a 256th
                                           0x01010300u,    // mid codes 1 and 2 at once
                                           0x01010003u,    // low codes 1 and 2 at once
                                           0x01000000u,    // no mode
                                           0x01000201u,    // a code in mode 0
                                           0x01000300u,    // mid code 1 in mode 0
                                           0x01810000u,    // stray bit 23
                                           0x01010400u,    // stray bit 10
                                           0x01010004u));  // stray bit 2

TEST_F(DevicesTest, MpuFailsOnDemandWithTheGivenStatus) {
  for (int status : {-1, 5}) {
    host::leds::set_fails(status);
    EXPECT_EQ(MPUSetLED(0x00000200), status);
    EXPECT_FALSE(host::leds::state()[0].set);
  }
  host::leds::set_fails(0);
  EXPECT_EQ(MPUSetLED(0x00000200), 0);
  EXPECT_TRUE(host::leds::state()[0].set);
  // The two failed calls are listed as well as the one that succeeded, three in all.
  EXPECT_EQ(host::leds::words(), (std::vector<uint32_t>{0x200, 0x200, 0x200}));
}

TEST_F(DevicesTest, TheSameWordAgainIsNoChange) {
  ASSERT_EQ(MPUSetLED(0x02010201), 0);
  ASSERT_EQ(MPUSetLED(0x02010201), 0);
  // The repeated word succeeds but notifies nobody; only the different word below raises the count
  // to 2.
  EXPECT_EQ(changes, 1);
  ASSERT_EQ(MPUSetLED(0x02000200), 0);
  EXPECT_EQ(changes, 2);
}

TEST(LedLook, BlinksAtItsPace) {
  const Look steady{Color::Green, Blink::Steady};
  const Look slow{Color::Amber, Blink::Slow};
  const Look fast{Color::Green, Blink::Fast};
  // A blinking look without a colour is never lit, whatever the phase.
  const Look off{Color::Off, Blink::Fast};
  for (auto t : {0ms, 400ms, 600ms, 1100ms, 1600ms}) {
    EXPECT_TRUE(host::leds::lit(steady, t));
    EXPECT_FALSE(host::leds::lit(off, t));
  }
  // Slow has a period of 1000 ms and fast one of 250 ms, each lit for its first half. Fast at 200
  // ms is past 125 and dark; at 300 ms it is 50 ms into the next period and lit.
  EXPECT_TRUE(host::leds::lit(slow, 100ms));
  EXPECT_FALSE(host::leds::lit(slow, 700ms));
  EXPECT_TRUE(host::leds::lit(slow, 1100ms));
  EXPECT_TRUE(host::leds::lit(fast, 100ms));
  EXPECT_FALSE(host::leds::lit(fast, 200ms));
  EXPECT_TRUE(host::leds::lit(fast, 300ms));
  EXPECT_EQ(host::leds::look(host::leds::Led{}), (Look{Color::Off, Blink::Steady}));

  // Each period begins lit and goes dark at its middle; times before the clock's start
  // fall into periods like the others.
  const struct {
    Look look;
    std::chrono::milliseconds at;
    bool lit;
  } edges[] = {
      {slow, 0ms, true},     {slow, 499ms, true},  {slow, 500ms, false}, {slow, 999ms, false},
      {slow, 1000ms, true},  {fast, 124ms, true},  {fast, 125ms, false}, {fast, 249ms, false},
      {fast, 250ms, true},   {slow, -600ms, true}, {slow, -400ms, false},
  };
  // Negative times need a remainder rounded downwards: -400 ms lies 600 ms into the period that
  // began at -1000, so slow is dark. The plain % operator would give -400, which is below 500 and
  // would count as lit.
  for (const auto& e : edges) {
    EXPECT_EQ(host::leds::lit(e.look, e.at), e.lit)
        << (e.look.blink == Blink::Slow ? "slow" : "fast") << " at " << e.at.count() << " ms";
  }
}

TEST_F(DevicesTest, ProductNameIsNulTerminatedAndTruncatedToTheRecord) {
  PARMProductInfo record;
  // Filled with a non-zero byte, so that a missing terminator cannot pass for one that was there
  // by chance.
  std::memset(&record, 0xAB, sizeof record);
  ASSERT_EQ(PARMGetProductInfo("ptid", &record), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(record.value), host::product::kDefaultName);

  const std::string long_name(100, 'n');
  host::product::set_name(long_name);
  ASSERT_EQ(PARMGetProductInfo("ptid", &record), 0);
  // A name longer than the field loses its tail, not its terminator: the last byte is 0 and the
  // bytes before it are all name.
  EXPECT_EQ(record.value[sizeof record.value - 1], 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.value)),
            long_name.substr(0, sizeof record.value - 1));
}

TEST_F(DevicesTest, FirmwareRevisionIsAWordAtByteEight) {
  PARMProductInfo record;
  uint32_t revision = 0;
  ASSERT_EQ(PARMGetProductInfo("fwrv", &record), 0);
  // Read here by its offset from the start of the record and below through the value field; both
  // must find the revision. memcpy takes the word in the host's byte order without asking for
  // alignment.
  std::memcpy(&revision, reinterpret_cast<const uint8_t*>(&record) + 8, sizeof revision);
  EXPECT_EQ(revision, 0x01000400u);
  host::product::set_firmware(0x80000001u);
  ASSERT_EQ(PARMGetProductInfo("fwrv", &record), 0);
  std::memcpy(&revision, record.value, sizeof revision);
  EXPECT_EQ(revision, 0x80000001u);
}

TEST_F(DevicesTest, UnknownTagLeavesTheRecordAsItWas) {
  PARMProductInfo record, before;
  std::memset(&record, 0x5A, sizeof record);
  before = record;
  // Tags match whole and by case: a longer, a shorter, an empty and an upper-case one are all
  // refused. The 0x5A pattern would show any byte written before the refusal.
  for (const char* tag : {"PTID", "ptidx", "", "fwr"}) {
    EXPECT_NE(PARMGetProductInfo(tag, &record), 0) << tag;
    EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0) << tag;
  }
  EXPECT_NE(PARMGetProductInfo(nullptr, &record), 0);
  EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
  EXPECT_NE(PARMGetProductInfo("ptid", nullptr), 0);
}

TEST_F(DevicesTest, LcdControllerIsOffUntilEnabled) {
  EXPECT_FALSE(host::lcd::enabled());
  EXPECT_EQ(LMEnableLCDController(), 0);
  EXPECT_TRUE(host::lcd::enabled());
  EXPECT_EQ(LMDisableLCDController(), 0);
  EXPECT_FALSE(host::lcd::enabled());
  // Enabling and disabling notify once each.
  EXPECT_EQ(changes, 2);
  // Enabled again, so that the reset has something to turn off.
  LMEnableLCDController();
  host::lcd::reset();
  EXPECT_FALSE(host::lcd::enabled());
}

}  // namespace
