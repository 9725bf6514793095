// Share links read back: base64url, the fragment's fields, and the bound on what a link
// may unpack to.
#include <gtest/gtest.h>

#include <string>

#include "sim/run/link.h"
#include "tests/sim/share_link.h"

namespace {

struct Base64Case {
  const char* text;
  bool good;
  std::string bytes;  // when good; else a part of the reason
};

TEST(Base64url, DecodesTheUrlAlphabetAndNamesWhatIsNot) {
  const Base64Case cases[] = {
      {"", true, ""},
      {"TWFu", true, "Man"},
      {"TWE", true, "Ma"},
      {"TWE=", true, "Ma"},
      {"TQ", true, "M"},
      {"TQ==", true, "M"},
      {"-_-_", true, "\xfb\xff\xbf"},
      {"+/", false, "'+' at character 1"},
      {"TWFu/", false, "'/' at character 5"},
      {"TW u", false, "'\\x20' at character 3"},
      {"TWFuT", false, "5 characters"},
      {"TQ===", false, "'=' at character 3"},
  };
  for (const Base64Case& c : cases) {
    std::string bytes = "left from before", why;
    const bool decoded = sim::decode_base64url(c.text, &bytes, &why);
    EXPECT_EQ(decoded, c.good) << c.text << ": " << why;
    if (c.good) {
      EXPECT_EQ(bytes, c.bytes) << c.text;
    } else {
      EXPECT_NE(why.find(c.bytes), std::string::npos) << c.text << ": " << why;
    }
  }
}

// Each character of the alphabet gives its value, and those around its ranges are refused,
// shown as themselves when printable and as \xNN when not.
TEST(Base64url, EveryCharacterOfTheAlphabetAndThoseBesideIt) {
  std::string bytes, why;
  ASSERT_TRUE(sim::decode_base64url(
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_", &bytes, &why))
      << why;
  EXPECT_EQ(bytes, std::string("\x00\x10\x83\x10\x51\x87\x20\x92\x8b\x30\xd3\x8f\x41\x14"
                               "\x93\x51\x55\x97\x61\x96\x9b\x71\xd7\x9f\x82\x18\xa3\x92"
                               "\x59\xa7\xa2\x9a\xab\xb2\xdb\xaf\xc3\x1c\xb3\xd3\x5d\xb7"
                               "\xe3\x9e\xbb\xf3\xdf\xbf",
                               48));
  const struct {
    const char* text;
    const char* why;
  } refused[] = {
      {"A@", "'@' at character 2"},   {"A[", "'[' at character 2"},
      {"A`", "'`' at character 2"},   {"A{", "'{' at character 2"},
      {"A/", "'/' at character 2"},   {"A:", "':' at character 2"},
      {"A.", "'.' at character 2"},   {"A,", "',' at character 2"},
      {"A^", "'^' at character 2"},   {"!", "'!' at character 1"},
      {"~", "'~' at character 1"},    {"\x1f", "'\\x1f' at character 1"},
      {"\x7f", "'\\x7f' at character 1"}, {"\xff", "'\\xff' at character 1"},
      {"A=A", "'=' at character 2"},
  };
  for (const auto& c : refused) {
    EXPECT_FALSE(sim::decode_base64url(c.text, &bytes, &why)) << c.text;
    EXPECT_EQ(why, std::string(c.why) + " is not base64url (A-Z a-z 0-9 - _)") << c.text;
  }
  EXPECT_FALSE(sim::decode_base64url("TWFuT", &bytes, &why));
  EXPECT_EQ(why, "its 5 characters are not whole bytes of base64url");
  // Padding alone is nothing.
  EXPECT_TRUE(sim::decode_base64url("==", &bytes, &why)) << why;
  EXPECT_EQ(bytes, "");
}

// Leaves bytes that are not 0 where the next call's locals will be.
[[gnu::noinline]] void dirty_stack() {
  volatile char junk[4096];
  for (std::size_t i = 0; i < sizeof junk; ++i) junk[i] = 'Z';
}

// The escape of a character is whole, whatever the memory it is made in held before.
TEST(Base64url, AnEscapeHoldsNothingButTheCharacter) {
  std::string bytes, why;
  dirty_stack();
  EXPECT_FALSE(sim::decode_base64url("AA\x01", &bytes, &why));
  EXPECT_EQ(why, "'\\x01' at character 3 is not base64url (A-Z a-z 0-9 - _)");
}

TEST(Link, TheScriptComesFromAnAddressAFragmentOrItsFields) {
  const std::string script = "type 6*7=\nexpect-text \"42\"\n";
  const std::string fields = test::link_fields(script);
  for (const std::string& link :
       {"http://localhost:8000/?clock=virtual#" + fields + "&play=1&speed=2",
        "#embed=1&" + fields, fields, "#" + fields + "&s=AAAA", "#ss=AAAA&" + fields,
        "#a=1&as=2&" + fields + "&play"}) {
    std::string text, why;
    EXPECT_TRUE(sim::script_from_link(link, &text, &why)) << link << ": " << why;
    EXPECT_EQ(text, script) << link;
  }
}

TEST(Link, WhatDoesNotUnpackToAScriptWithinTheBoundIsRefused) {
  const std::string packed = test::deflate_raw("tap up\n");
  const struct {
    std::string link;
    const char* why;
  } cases[] = {
      {"http://localhost:8000/", "no s= field"},
      {"#play=1&speed=2", "no s= field"},
      {"#s=K6k%3D", "the link's script: '%' at character 4"},
      {"#ss=K6k", "no s= field"},
      {"#s", "the link's script does not unpack: "},
      {"#s=" + test::base64url(packed.substr(0, packed.size() - 2)), "cut short"},
      {"#s=" + test::base64url(packed + "x"), "bytes follow the end"},
      {"#s=" + test::base64url("\xff\xff\xff\xff"), "not deflate data"},
      // A few kilobytes that would unpack to 1.2 MB are stopped at the bound.
      {"#" + test::link_fields(std::string(sim::kMaxLinkScript + 200000, '\n')),
       "more than 1048576 bytes"},
  };
  for (const auto& c : cases) {
    std::string text = "left over", why;
    EXPECT_FALSE(sim::script_from_link(c.link, &text, &why)) << c.link.substr(0, 60);
    EXPECT_NE(why.find(c.why), std::string::npos) << c.link.substr(0, 60) << ": " << why;
    EXPECT_TRUE(text.empty()) << text.size() << " bytes left";
  }
  // Just at the bound is taken.
  std::string text, why;
  EXPECT_TRUE(sim::script_from_link(test::link_fields(std::string(sim::kMaxLinkScript, '\n')), &text, &why))
      << why;
  EXPECT_EQ(text.size(), sim::kMaxLinkScript);
}

}  // namespace
