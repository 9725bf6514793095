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
      {"==", true, ""},
      // Printable ASCII is named as it is, the rest by its code.
      {"TW!u", false, "'!' at character 3"},
      {"TW~u", false, "'~' at character 3"},
      {"TW\x7fu", false, "'\\x7f' at character 3"},
      {"TW\x80u", false, "'\\x80' at character 3"},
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

TEST(Base64url, EveryCharacterOfTheAlphabetHasItsValueAndItsNeighboursNone) {
  // The 64 characters in the order of their values, 0 to 63, pack into these 48 bytes.
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  const std::string packed(
      "\x00\x10\x83\x10\x51\x87\x20\x92\x8b\x30\xd3\x8f\x41\x14\x93\x51\x55\x97\x61\x96"
      "\x9b\x71\xd7\x9f\x82\x18\xa3\x92\x59\xa7\xa2\x9a\xab\xb2\xdb\xaf\xc3\x1c\xb3\xd3"
      "\x5d\xb7\xe3\x9e\xbb\xf3\xdf\xbf",
      48);
  std::string bytes, why;
  ASSERT_TRUE(sim::decode_base64url(alphabet, &bytes, &why)) << why;
  EXPECT_EQ(bytes, packed);
  // The characters just outside each range of the alphabet.
  for (const char c : std::string("@[`{/:.,")) {
    const std::string text = std::string("AAA") + c;
    EXPECT_FALSE(sim::decode_base64url(text, &bytes, &why)) << c;
    EXPECT_NE(why.find(std::string("'") + c + "' at character 4"), std::string::npos) << why;
  }
}

TEST(Link, TheScriptComesFromAnAddressAFragmentOrItsFields) {
  const std::string script = "type 6*7=\nexpect-text \"42\"\n";
  const std::string fields = test::link_fields(script);
  for (const std::string& link :
       {"http://localhost:8000/?clock=virtual#" + fields + "&play=1&speed=2",
        "#embed=1&" + fields, fields, "#" + fields + "&s=AAAA"}) {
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
      {"#s=K6k%3D", "'%' at character 4"},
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
