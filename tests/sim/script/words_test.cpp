// The script language's words at their edges: which bytes are text, numbers in both
// bases and with signs, and the LED words expect-led stands for.
#include "sim/script/words.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <iterator>
#include <string>
#include <vector>

#include "sim/script/script.h"

namespace {

using sim::words::first_non_text;
constexpr std::size_t kText = std::string::npos;

struct TextCase {
  const char* name;
  std::string line;
  std::size_t first_bad;  // kText when every byte is text
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class FirstNonText : public ::testing::TestWithParam<TextCase> {};

TEST_P(FirstNonText, FindsTheFirstByteThatIsNotText) {
  EXPECT_EQ(first_non_text(GetParam().line), GetParam().first_bad);
}

// Lead bytes at the edges of their ranges, and the bounds of the bytes that follow them.
const TextCase kTextCases[] = {
    {"ascii_edges", "\t ~", kText},
    {"below_space", "a\x1f", 1},
    {"delete", "a\x7f", 1},
    {"lone_continuation", "\x80", 0},
    {"c1_overlong", "\xc1\xbf", 0},
    {"c2_lowest_text", "\xc2\xa0", kText},
    {"c1_control_lowest", "a\xc2\x80", 1},
    {"c1_control_highest", "\xc2\x9f", 0},
    {"df_highest_pair", "\xdf\xbf", kText},
    {"pair_second_too_low", "\xc3\x7f", 0},
    {"pair_second_too_high", "\xc3\xc0", 0},
    {"pair_cut_short", "ab\xc3", 2},
    {"e0_overlong", "\xe0\x9f\xbf", 0},
    {"e0_lowest", "\xe0\xa0\x80", kText},
    {"ed_highest", "\xed\x9f\xbf", kText},
    {"ed_surrogate", "\xed\xa0\x80", 0},
    {"ef_highest", "\xef\xbf\xbf", kText},
    {"triple_third_too_low", "\xe1\x80\x7f", 0},
    {"triple_third_too_high", "\xe1\x80\xc0", 0},
    {"f0_overlong", "\xf0\x8f\xbf\xbf", 0},
    {"f0_lowest", "\xf0\x90\x80\x80", kText},
    {"f4_highest", "\xf4\x8f\xbf\xbf", kText},
    {"f4_past_unicode", "\xf4\x90\x80\x80", 0},
    {"f5_lead", "\xf5\x80\x80\x80", 0},
    {"quad_fourth_too_high", "\xf1\x80\x80\xc0", 0},
    {"quad_cut_short", "x\xf1\x80\x80", 1},
    {"after_good_text", "\xc2\xa9 \xe2\x9c\x93 \xf0\x9f\x98\x80 \xff", 12},
};

INSTANTIATE_TEST_SUITE_P(Bytes, FirstNonText, ::testing::ValuesIn(kTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Whether the end of what a stream has given so far may be a character still arriving: a
// lead byte and fewer continuation bytes than it needs. Each text is a view inside a line,
// as the reader passes it, so a look at a byte around it would show.
TEST(Utf8Prefix, IsALeadByteShortOfItsContinuationBytes) {
  const struct {
    const char* bytes;
    bool prefix;
  } cases[] = {
      {"", false},           {"a", false},          {"\x80", false},        {"\xc1", false},
      {"\xc2", true},        {"\xdf", true},        {"\xc3\xa9", false},     {"\xe0", true},
      {"\xe0\xa0", true},    {"\xef", true},        {"\xe1\x80", true},      {"\xe1\xbf", true},
      {"\xe1\x7f", false},   {"\xe1\xc0", false},   {"\xe1\x80\x80", false}, {"\xf0", true},
      {"\xf0\x90\x80", true}, {"\xf4", true},        {"\xf5", false},        {"\xf1\x80\x80", true},
      {"\xf1\x80\x7f", false}, {"\xf1\x80\x80\x80", false},
  };
  for (const auto& c : cases) {
    const std::string bytes = c.bytes;
    const std::string line = "a" + bytes + "z";
    EXPECT_EQ(sim::words::utf8_prefix(std::string_view(line).substr(1, bytes.size())), c.prefix)
        << testing::PrintToString(bytes);
  }
}

struct NumberCase {
  const char* word;
  long long low, high;
  std::optional<long long> value;  // nothing when refused
};

void PrintTo(const NumberCase& c, std::ostream* os) { *os << '\'' << c.word << '\''; }

class ParseNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ParseNumber, ReadsDecimalOrHexWithASignWithinItsRange) {
  const NumberCase& c = GetParam();
  long long value = 12345;
  std::string error;
  const bool parsed = sim::words::parse_number(c.word, c.low, c.high, &value, &error);
  ASSERT_EQ(parsed, c.value.has_value()) << error;
  if (parsed) {
    EXPECT_EQ(value, *c.value);
  } else {
    EXPECT_EQ(value, 12345) << "a refused word leaves the value alone";
    EXPECT_NE(error.find(c.word), std::string::npos) << error;
  }
}

const NumberCase kNumbers[] = {
    {"0", 0, 9, 0},           {"9", 0, 9, 9},          {"10", 0, 9, std::nullopt},
    {"+7", -9, 9, 7},         {"-7", -9, 9, -7},       {"-0", 0, 9, 0},
    {"-1", 0, 9, std::nullopt}, {"-10", -10, 0, -10},  {"-11", -10, 0, std::nullopt},
    {"0x09", 0, 99, 9},       {"0xaf", 0, 999, 175},   {"0xAF", 0, 999, 175},
    {"0XaF", 0, 999, 175},    {"0xf", 0, 99, 15},      {"0xF", 0, 99, 15},
    {"-0x10", -99, 0, -16},   {"+0x10", 0, 99, 16},    {"0xg", 0, 99, std::nullopt},
    {"0xG", 0, 99, std::nullopt}, {"0x@", 0, 99, std::nullopt}, {"0x`", 0, 99, std::nullopt},
    {"a", 0, 99, std::nullopt}, {"A", 0, 99, std::nullopt}, {"1:", 0, 99, std::nullopt},
    {"1/", 0, 99, std::nullopt}, {"0x", 0, 99, std::nullopt}, {"-", 0, 99, std::nullopt},
    {"+", 0, 99, std::nullopt}, {"", 0, 99, std::nullopt},   {"--1", -9, 9, std::nullopt},
    {"1099511627776", 0, LLONG_MAX, 1099511627776},
    {"99999999999999999999", 0, LLONG_MAX, std::nullopt},
    // Past 2^40 before its last digit a number is out of every range.
    {"10995116277769", 0, LLONG_MAX, 10995116277769}, {"10995116277770", 0, LLONG_MAX, std::nullopt},
    {"1x5", 0, 99, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Words, ParseNumber, ::testing::ValuesIn(kNumbers));

// A word is a view into its line: a sign or digits just past it are not read.
TEST(ParseNumber, ReadsNothingPastTheWord) {
  const std::string_view held = "-0x1f";
  const std::optional<long long> values[] = {std::nullopt, std::nullopt, 0, std::nullopt, -1, -31};
  for (std::size_t length = 0; length <= held.size(); ++length) {
    long long value = 12345;
    std::string error;
    const bool parsed = sim::words::parse_number(held.substr(0, length), -99, 99, &value, &error);
    ASSERT_EQ(parsed, values[length].has_value()) << length;
    if (parsed) {
      EXPECT_EQ(value, *values[length]) << length;
    }
  }
}

TEST(ParseWord32, TakesSignedAndUnsignedAsTwosComplement) {
  const struct {
    const char* word;
    std::optional<std::int32_t> value;
  } cases[] = {{"-2147483648", INT32_MIN}, {"2147483647", INT32_MAX}, {"4294967295", -1},
               {"0x80000000", INT32_MIN}, {"0xFFFFFFFF", -1},       {"-2147483649", std::nullopt},
               {"4294967296", std::nullopt}};
  for (const auto& c : cases) {
    std::int32_t value = 0;
    std::string error;
    EXPECT_EQ(sim::words::parse_word32(c.word, &value, &error), c.value.has_value()) << c.word;
    if (c.value) {
      EXPECT_EQ(value, *c.value) << c.word;
    }
  }
}

TEST(ParseHash, TakesOxAndUpToSixteenHexDigitsInEitherCase) {
  const struct {
    const char* word;
    std::optional<std::uint64_t> hash;
  } cases[] = {{"0xABCDEF0123456789", 0xABCDEF0123456789ULL},
               {"0Xabcdef0123456789", 0xABCDEF0123456789ULL},
               {"0xffffffffffffffff", ~0ULL},
               {"0x0", 0},
               {"ffffffffffffffff", std::nullopt},
               {"0", std::nullopt},
               {"123", std::nullopt},
               {"0x", std::nullopt},
               {"", std::nullopt},
               {"1ffffffffffffffff", std::nullopt},
               {"0x1ffffffffffffffff", std::nullopt},
               {"1x5", std::nullopt},
               {"0xfg", std::nullopt}};
  for (const auto& c : cases) {
    std::uint64_t hash = 7;
    std::string error;
    EXPECT_EQ(sim::words::parse_hash(c.word, &hash, &error), c.hash.has_value()) << c.word;
    if (c.hash) {
      EXPECT_EQ(hash, *c.hash) << c.word;
    }
  }
}

// A line's words: spaces and tabs between them, '#' ending the line outside quotes, and
// only the first five kept, the sixth not even read.
TEST(Tokenize, KeepsFiveWordsAndNotesMore) {
  const struct {
    const char* line;
    std::vector<std::string> words;  // a quoted one in double quotes
    bool more;
  } cases[] = {
      {"", {}, false},
      {" \t# all a note", {}, false},
      {"a\tbc  d#e", {"a", "bc", "d"}, false},
      {"\"\" \"x y\"\t\"#\"#", {"\"\"", "\"x y\"", "\"#\""}, false},
      {"a b c d e", {"a", "b", "c", "d", "e"}, false},
      {"a b c d e ", {"a", "b", "c", "d", "e"}, false},
      {"a b c d e f", {"a", "b", "c", "d", "e"}, true},
      {"a b c d e \"f\\q", {"a", "b", "c", "d", "e"}, true},
      {"a b c d e #f", {"a", "b", "c", "d", "e"}, false},
  };
  for (const auto& c : cases) {
    sim::words::Tokens tokens;
    tokens.count = 3;
    tokens.more = !c.more;
    std::string error;
    ASSERT_TRUE(sim::words::tokenize(c.line, &tokens, &error)) << c.line << ": " << error;
    std::vector<std::string> words;
    for (std::size_t i = 0; i < tokens.count; ++i) {
      const std::string text(tokens.token[i].text);
      words.push_back(tokens.token[i].quoted ? "\"" + text + "\"" : text);
    }
    EXPECT_EQ(words, c.words) << c.line;
    EXPECT_EQ(tokens.more, c.more) << c.line;
  }
}

// A line is a view into what the reader holds: a quote just past its end closes nothing,
// escapes nothing and joins no word.
TEST(Tokenize, ReadsNothingPastItsLine) {
  const struct {
    const char* line;
    const char* last_word;  // nullptr when the line is refused
    const char* message;
  } cases[] = {
      {"a bc", "bc", ""},
      {"a \"bc", nullptr, "unterminated quote in '\"bc'"},
      {"a \"bc\\", nullptr, "unknown escape in '\\'"},
  };
  for (const auto& c : cases) {
    const std::string held = std::string(c.line) + "\"";
    sim::words::Tokens tokens;
    std::string error;
    const bool split =
        sim::words::tokenize(std::string_view(held).substr(0, held.size() - 1), &tokens, &error);
    ASSERT_EQ(split, c.last_word != nullptr) << c.line << ": " << error;
    if (split) {
      EXPECT_EQ(tokens.token[tokens.count - 1].text, c.last_word) << c.line;
    } else {
      EXPECT_EQ(error.substr(0, std::string_view(c.message).size()), c.message) << c.line;
    }
  }
}

// Quoted words: the two escapes, and the messages that name what is wrong.
TEST(QuotedWord, TakesItsEscapesAndNamesAnyOther) {
  const struct {
    const char* line;
    const char* text;  // the word, or nullptr when the line is refused
    const char* message;
  } cases[] = {
      {R"(expect-text "ab")", "ab", ""},
      {R"(expect-text "a\"b")", "a\"b", ""},
      {R"(expect-text "x\\y\\")", "x\\y\\", ""},
      {R"(expect-text "\"")", "\"", ""},
      {"expect-text \"a b\"\t", "a b", ""},
      {R"(expect-text "a\qb")", nullptr, "unknown escape in '\\q'"},
      {R"(expect-text "ab\)", nullptr, "unknown escape in '\\'"},
      {R"(expect-text "abc)", nullptr, "unterminated quote in '\"abc'"},
      {R"(expect-text "a"b)", nullptr, "no space after the quoted word 'a'"},
      {R"(expect-text "a"#b)", "a", ""},
  };
  for (const auto& c : cases) {
    std::optional<sim::Command> command;
    std::string error;
    const bool parsed = sim::parse_line(c.line, "s", 1, &command, &error);
    ASSERT_EQ(parsed, c.text != nullptr) << c.line << ": " << error;
    if (parsed) {
      EXPECT_EQ(command->text, c.text) << c.line;
    } else {
      EXPECT_NE(error.find(c.message), std::string::npos) << c.line << ": " << error;
    }
  }
}

// The command word each LED state of expect-led stands for.
TEST(ExpectLed, NamesTheWordOfEachState) {
  const struct {
    const char* line;
    std::uint32_t word;
  } cases[] = {
      {"expect-led 2 mode0", 0x02000200},         {"expect-led 0 mode1:0:0", 0x00010000},
      {"expect-led 1 mode1:1:0", 0x01010100},     {"expect-led 1 mode1:2:0", 0x01010200},
      {"expect-led 3 mode1:0:1", 0x03010001},     {"expect-led 3 mode1:2:2", 0x03010202},
      {"expect-led 1 mode1:2:1", 0x01010201},     {"expect-led 0 0x03010102", 0x03010102},
      {"expect-led 0 16777728", 0x01000200},
  };
  for (const auto& c : cases) {
    std::optional<sim::Command> command;
    std::string error;
    ASSERT_TRUE(sim::parse_line(c.line, "s", 1, &command, &error)) << error;
    ASSERT_TRUE(command.has_value()) << c.line;
    EXPECT_FALSE(command->led_state.unset) << c.line;
    EXPECT_EQ(command->led_state.word, c.word) << c.line;
  }
  std::optional<sim::Command> command;
  std::string error;
  ASSERT_TRUE(sim::parse_line("expect-led 1 unset", "s", 1, &command, &error)) << error;
  EXPECT_TRUE(command->led_state.unset);
  for (const char* line : {"expect-led 1 mode1:3:0", "expect-led 1 mode1:0:3",
                           "expect-led 1 mode1:1:1x", "expect-led 4 mode0", "expect-led 0 mode2"}) {
    EXPECT_FALSE(sim::parse_line(line, "s", 1, &command, &error)) << line;
  }
}

}  // namespace

// Exactly the controls and the direction marks are hidden: each range from its first to its
// last code point, and the neighbours on either side shown as they are.
TEST(Hidden, CoversEachRangeToItsEdges) {
  const char32_t hidden[] = {0x00,   0x1f,   0x7f,   0x80,   0x9f,   0x061c, 0x200e, 0x200f,
                             0x202a, 0x202c, 0x202e, 0x2066, 0x2068, 0x2069};
  const char32_t shown[] = {0x20,   0x7e,   0xa0,   0x061b, 0x061d, 0x200d, 0x2010,
                            0x2029, 0x202f, 0x2065, 0x206a};
  for (const char32_t c : hidden) EXPECT_TRUE(sim::words::hidden(c)) << std::hex << c;
  for (const char32_t c : shown) EXPECT_FALSE(sim::words::hidden(c)) << std::hex << c;
}

// What a message shows of a word or a text: characters as they are, escapes for what a
// terminal would act on (controls, direction marks) and for bytes that are not UTF-8.
TEST(Shown, EscapesWhatWouldActOnTheTerminal) {
  const struct {
    const char* text;
    const char* word;    // shown()
    const char* quoted;  // quoted()
  } cases[] = {
      {"caf\xc3\xa9 \xc3\x97", "'caf\xc3\xa9 \xc3\x97'", "\"caf\xc3\xa9 \xc3\x97\""},
      {"a\tb\x7f", "'a\\x09b\\x7f'", "\"a\\u0009b\\u007f\""},
      {" ~", "' ~'", "\" ~\""},  // the first and the last printable ASCII
      {"\xc2\x80\xc2\x85\xc2\x9f", "'\\u0080\\u0085\\u009f'", "\"\\u0080\\u0085\\u009f\""},
      {"\xe2\x80\xae" "1\xe2\x81\xa6" "2\xe2\x81\xa9\xe2\x80\x8f\xd8\x9c",
       "'\\u202e1\\u20662\\u2069\\u200f\\u061c'", "\"\\u202e1\\u20662\\u2069\\u200f\\u061c\""},
      {"\xe2\x80\xa9\xe2\x80\x8d", "'\xe2\x80\xa9\xe2\x80\x8d'", "\"\xe2\x80\xa9\xe2\x80\x8d\""},
      {"\xff\xc3", "'\\xff\\xc3'", "\"\\xff\\xc3\""},
      {"say \"\\\"", "'say \"\\\"'", "\"say \\\"\\\\\\\"\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sim::words::shown(c.text), c.word) << c.text;
    EXPECT_EQ(sim::words::quoted(c.text), c.quoted) << c.text;
  }
}

// A long word is cut after its first 40 bytes, never inside a character; quoted() never cuts.
TEST(Shown, CutsALongWordAfterFortyBytesBetweenCharacters) {
  const std::string a39(39, 'a'), a40(40, 'a'), a41(41, 'a');
  const struct {
    std::string word;
    std::string shown;
  } cases[] = {
      {a40, "'" + a40 + "'"},
      {a41, "'" + a40 + "...'"},
      {a39 + "\xc3\xa9", "'" + a39 + "\xc3\xa9'"},
      {a39 + "\xc3\xa9" "b", "'" + a39 + "\xc3\xa9...'"},
      {a40 + "\xc3\xa9", "'" + a40 + "...'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sim::words::shown(c.word), c.shown) << c.word;
  }
  EXPECT_EQ(sim::words::quoted(a41), "\"" + a41 + "\"");
}

// A slip of the keyboard finds the name meant; anything further, or two as near, none.
TEST(Nearest, FindsTheNameOneOrTwoEditsAway) {
  const std::string_view names[] = {"type", "tap", "press", "release", "expect-text", "state", "show"};
  const struct {
    const char* word;
    const char* found;
  } cases[] = {
      {"tpe", "type"},       {"ytpe", "type"},  {"pres", "press"},  {"relase", "release"},
      {"expect-txet", "expect-text"},  {"expcet-text", "expect-text"},  {"tpa", "tap"},
      {"stat", "state"},     {"sho", "show"},   {"tp", "tap"},      {"jump", ""},
      {"foo", ""},           {"", ""},
      {"typ", ""},   {"tape", ""},  // "tap" and "type" alike
      // Up to four letters one edit, from five on two: a letter more, or two changed.
      {"tapp", "tap"},  {"shxx", ""},  {"prxxs", "press"},  {"pxxxs", ""},
      // The end of a name is no nearer than the whole of it.
      {"xpe", ""},
      {"ytep", ""},  // two swaps
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sim::words::nearest(c.word, names, std::size(names)), c.found) << c.word;
  }
}

// A word of up to 64 bytes is compared, a longer one never, however near; a name much
// longer than the word is passed over.
TEST(Nearest, ComparesWordsOfUpTo64Bytes) {
  const std::string far(100, 'a');
  for (const std::size_t length : {64, 65}) {
    const std::string word(length, 'a');
    const std::string name = word.substr(1) + "b";
    const std::string_view names[] = {far, name};
    EXPECT_EQ(sim::words::nearest(word, names, 2), length <= 64 ? name : "") << length;
  }
}
