// The firmware revision's words: each part's range and digits, the parts' places in the
// number, the hex form's digits, and what a refusal says.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "sim/run/host_config.h"

namespace {

struct FirmwareCase {
  const char* text;
  bool good;
  std::uint32_t revision;  // when good
};

TEST(ParseFirmware, TakesDottedPartsOrHexDigits) {
  const FirmwareCase cases[] = {
      {"1.0.4", true, 0x01000400},
      {"1.2.3.4", true, 0x01020304},
      {"12.34.56", true, 0x0c223800},
      {"255.255.255.255", true, 0xffffffff},
      {"0.0.0", true, 0},
      // A part may carry leading zeros up to 20 digits.
      {"00000000000000000255.0.0", true, 0xff000000},
      {"000000000000000000001.0.0", false, 0},
      {"256.0.0", false, 0},
      {"0.256.0", false, 0},
      {"0.0.0.256", false, 0},
      {"99999999999999999999.0.0", false, 0},
      {"1.0", false, 0},
      {"1.0.4.5.6", false, 0},
      {"1..4", false, 0},
      {".1.0.4", false, 0},
      {"1.0.4.", false, 0},
      {"1.0.+4", false, 0},
      {"", false, 0},
      {"0x0", true, 0},
      {"0x1", true, 1},
      {"0xAbCdEf12", true, 0xabcdef12},
      {"0X80000000", true, 0x80000000},
      {"0xffffffff", true, 0xffffffff},
      {"0x", false, 0},
      {"0x123456789", false, 0},
      {"0x12g4", false, 0},
      {"0x-1", false, 0},
      {"x1", false, 0},
  };
  for (const FirmwareCase& c : cases) {
    std::uint32_t revision = 0x5a5a5a5a;
    std::string why;
    EXPECT_EQ(sim::parse_firmware(c.text, &revision, &why), c.good) << c.text << ": " << why;
    if (c.good) {
      EXPECT_EQ(revision, c.revision) << c.text;
      EXPECT_EQ(why, "") << c.text;
    }
  }
}

TEST(ParseFirmware, SaysWhatTheWordsAreNot) {
  std::uint32_t revision = 0;
  std::string why;
  EXPECT_FALSE(sim::parse_firmware("0x12g4", &revision, &why));
  EXPECT_EQ(why, "'0x12g4' is not 0x and 1 to 8 hex digits");
  // Only the first two characters say which form it is.
  EXPECT_FALSE(sim::parse_firmware("0x0x1", &revision, &why));
  EXPECT_EQ(why, "'0x0x1' is not 0x and 1 to 8 hex digits");
  EXPECT_FALSE(sim::parse_firmware("0X0X1", &revision, &why));
  EXPECT_EQ(why, "'0X0X1' is not 0x and 1 to 8 hex digits");
  EXPECT_FALSE(sim::parse_firmware("1.256.0", &revision, &why));
  EXPECT_EQ(why, "'1.256.0' is not X.Y.Z[.B] with parts 0 to 255, nor 0xHHHHHHHH");
  EXPECT_FALSE(sim::parse_firmware("1.2", &revision, &why));
  EXPECT_EQ(why, "'1.2' is not X.Y.Z[.B] with parts 0 to 255, nor 0xHHHHHHHH");
}

}  // namespace
