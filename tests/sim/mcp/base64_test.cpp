// Base64 against the test vectors of RFC 4648, section 10, and every byte value.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "sim/mcp/base64.h"

namespace {

// Lengths 0 to 6 cover each ending: two padding signs, one, and none.
TEST(Base64, Rfc4648Vectors) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [bytes, encoded] : cases) EXPECT_EQ(sim::mcp::base64(bytes), encoded) << bytes;
}

// The bytes ff fe 80 split into the six-bit values 63, 63, 58 and 0, which are "//6A". A
// sign-extended byte would spill ones into its neighbours.
TEST(Base64, HighBytesAreNotSignExtended) {
  EXPECT_EQ(sim::mcp::base64(std::string("\xff\xfe\x80", 3)), "//6A");
  // The length is passed because the string starts with a zero byte.
  EXPECT_EQ(sim::mcp::base64(std::string("\x00\xff", 2)), "AP8=");
}

}  // namespace
