// One script line into a command: the fields of each kind at the edges of their ranges,
// the message that names what is wrong, a command's storage used again, and the whole
// scripts made of lines, of a stream or of the text given to --type.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "sim/script/script.h"

namespace {

using sim::CommandKind;

std::string hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%" PRIx64, value);
  return text;
}

// The command word and the fields its kind carries, in the order they are written.
std::string fields(const sim::Command& c) {
  std::string s = c.word;
  const auto add = [&s](long long value) { s += " " + std::to_string(value); };
  switch (c.kind) {
    case CommandKind::Press:
    case CommandKind::Release:
    case CommandKind::Tap:
      add(c.key);
      break;
    case CommandKind::Raw:
      add(c.event_type);
      add(c.word8);
      add(c.word12);
      break;
    case CommandKind::Type:
    case CommandKind::Screenshot:
    case CommandKind::ExpectText:
    case CommandKind::ExpectScreen:
      s += " [" + c.text + "]";
      break;
    case CommandKind::Wait:
      add(c.milliseconds);
      break;
    case CommandKind::ExpectError:
    case CommandKind::ExpectLcd:
      add(c.flag);
      break;
    case CommandKind::ExpectCursor:
      add(c.x);
      add(c.y);
      break;
    case CommandKind::ExpectLed:
      add(c.led);
      s += c.led_state.unset ? " unset" : " " + hex(c.led_state.word);
      break;
    case CommandKind::ExpectHash:
      s += " " + hex(c.hash);
      break;
    case CommandKind::Hash:
    case CommandKind::State:
    case CommandKind::Show:
      break;
  }
  return s;
}

struct LineCase {
  std::string line;
  const char* parsed;  // fields() of the command, or "error: " and the message after "s:7: "
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << '\'' << c.line << '\''; }

class ParsedLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(ParsedLine, GivesItsKindsFieldsOrNamesWhatIsWrong) {
  std::optional<sim::Command> command;
  std::string error;
  if (sim::parse_line(GetParam().line, "s", 7, &command, &error)) {
    ASSERT_TRUE(command.has_value());
    EXPECT_EQ(fields(*command), GetParam().parsed);
    EXPECT_EQ(command->where(), "s:7");
    EXPECT_EQ(sim::is_event(command->kind),
              command->kind <= CommandKind::Type && command->kind != CommandKind::Wait);
  } else {
    EXPECT_EQ("error: " + error, std::string(GetParam().parsed).insert(7, "s:7: "));
  }
}

const LineCase kLines[] = {
    // Every command once, with the most and the fewest arguments it takes.
    {"press select", "press 11"},
    {"release 10", "release 10"},
    {"tap +11", "tap 11"},
    {"tap -24", "tap -24"},
    {"raw 65535 -1 0x7fffffff", "raw 65535 -1 2147483647"},
    {"raw 0 0 0", "raw 0 0 0"},
    {"type 0123456789.+-*/=", "type [0123456789.+-*/=]"},
    {"wait 86400000", "wait 86400000"},
    {"wait 0", "wait 0"},
    {"screenshot a.png", "screenshot [a.png]"},
    {"expect-text \"\"", "expect-text []"},
    {"expect-error 1", "expect-error 1"},
    {"expect-error 0", "expect-error 0"},
    {"expect-cursor 3 2", "expect-cursor 3 2"},
    {"expect-cursor 0 3", "expect-cursor 0 3"},
    {"expect-lcd on", "expect-lcd 1"},
    {"expect-lcd off", "expect-lcd 0"},
    {"expect-led 3 unset", "expect-led 3 unset"},
    {"expect-led 0 mode0", "expect-led 0 0x200"},
    {"expect-led 1 7", "expect-led 1 0x7"},
    {"expect-hash 0xcbf29ce484222325", "expect-hash 0xcbf29ce484222325"},
    {"expect-screen ref.png", "expect-screen [ref.png]"},
    {"hash", "hash"},
    {"state", "state"},
    {"show", "show"},
    {"\xef\xbb\xbfshow",  // a byte-order mark is skipped before line 1 only
     "error: unknown command '\xef\xbb\xbfshow' (press release tap raw type wait screenshot "
     "expect-text expect-error expect-cursor expect-lcd expect-led expect-hash expect-screen "
     "hash state show)"},
    // One past each edge.
    {"raw 65536 0 0", "error: number out of range: '65536' (0 to 65535)"},
    {"wait 86400001", "error: number out of range: '86400001' (0 to 86400000)"},
    {"expect-error 2", "error: number out of range: '2' (0 to 1)"},
    {"expect-cursor 4 0", "error: number out of range: '4' (0 to 3)"},
    {"expect-cursor 0 4", "error: number out of range: '4' (0 to 3)"},
    {"expect-led 4 mode0", "error: number out of range: '4' (0 to 3)"},
    {"expect-led 0 mode1:0:3", "error: bad LED state 'mode1:0:3' (mode1:MID:LOW with codes 0 to 2)"},
    {"expect-led 0 mode1:1:1x", "error: bad LED state 'mode1:1:1x' (mode1:MID:LOW with codes 0 to 2)"},
    {"expect-led 0 -1", "error: unknown LED state '-1' (unset, mode0, mode1:MID:LOW or a word)"},
    {"expect-led 0 \"\"", "error: unknown LED state '' (unset, mode0, mode1:MID:LOW or a word)"},
    {"expect-led 0 mode2", "error: unknown LED state 'mode2' (unset, mode0, mode1:MID:LOW or a word)"},
    {"expect-led 0 mode1:mode1:",
     "error: bad LED state 'mode1:mode1:' (mode1:MID:LOW with codes 0 to 2)"},
    {"expect-led 0 7x", "error: not a number: '7x'"},
    {"expect-lcd On", "error: expected on or off, not 'On'"},
    // What a command cannot take.
    {"type \"\"", "error: nothing to type after 'type'"},
    {"type 1:", "error: 'type' cannot enter ':' in '1:' (only 0-9 . + - * / =)"},
    {"screenshot \"\"", "error: empty file name after 'screenshot'"},
    {"expect-screen \"\"", "error: empty file name after 'expect-screen'"},
    {"press banana",
     "error: unknown key 'banana' (lcd clear delete delete2 select up left right down select2 "
     "exit, or a number)"},
    {"press \"\"",
     "error: unknown key '' (lcd clear delete delete2 select up left right down select2 exit, "
     "or a number)"},
    {"tap slect", "error: unknown key 'slect': did you mean 'select'?"},
    {"tap lcx", "error: unknown key 'lcx': did you mean 'lcd'?"},  // the table's first name
    // Too few words, too many, and words that are no command.
    {"expect-cursor 1", "error: missing argument: 'expect-cursor X Y'"},
    {"raw 1 2", "error: missing argument: 'raw TYPE W8 W12'"},
    {"raw 1 2 3 4", "error: unexpected word '4' after 'raw TYPE W8 W12'"},
    {"tap a b c d e f", "error: unexpected word 'b' after 'tap KEY'"},
    {"hash now", "error: unexpected word 'now' after 'hash'"},
    {"tpe 1", "error: unknown command 'tpe': did you mean 'type'?"},
    {"\"tap\" up", "error: unknown command 'tap': did you mean 'tap'?"},
    {"jump",
     "error: unknown command 'jump' (press release tap raw type wait screenshot expect-text "
     "expect-error expect-cursor expect-lcd expect-led expect-hash expect-screen hash state show)"},
    {"tap \x01up", "error: byte 0x01 at column 5 is not text"},
};

INSTANTIATE_TEST_SUITE_P(Lines, ParsedLine, ::testing::ValuesIn(kLines));

// The characters next to those `type` enters are refused; '/' comes right before '0'.
TEST(Typeable, IsTheKeypadsCharactersAndNoNeighbourOfThem) {
  for (char c : std::string("0123456789.+-*/=")) EXPECT_TRUE(sim::typeable(c)) << c;
  for (char c : std::string(",):<>) ")) EXPECT_FALSE(sim::typeable(c)) << c;
  EXPECT_EQ(sim::first_untypeable("12=3"), std::string::npos);
  EXPECT_EQ(sim::first_untypeable("12<3"), 2u);
  EXPECT_EQ(sim::first_untypeable("<3"), 0u);
}

// A byte-order mark is an editor's only before the first line.
TEST(ParseCommand, SkipsAByteOrderMarkOnlyOnTheFirstLine) {
  sim::Command c;
  bool blank = true;
  std::string error;
  ASSERT_TRUE(sim::parse_command("\xef\xbb\xbftap up", 1, &c, &blank, &error)) << error;
  EXPECT_FALSE(blank);
  EXPECT_EQ(fields(c), "tap 18");
  EXPECT_EQ(c.line, 1);
  ASSERT_TRUE(sim::parse_command("\xef\xbb\xbf# a note", 1, &c, &blank, &error)) << error;
  EXPECT_TRUE(blank);
  EXPECT_FALSE(sim::parse_command("\xef\xbb\xbftap up", 2, &c, &blank, &error));
}

// A reader parses every line into the same command: nothing of the last one may remain.
TEST(ParseCommand, ACommandUsedAgainKeepsNothingOfTheLastOne) {
  const struct {
    const char* first;
    const char* then;
    const char* parsed;
  } cases[] = {
      {"expect-led 1 unset", "expect-led 1 mode0", "expect-led 1 0x1000200"},
      {"expect-led 2 unset", "expect-led 2 0x02010202", "expect-led 2 0x2010202"},
      {"tap up", "press up", "press 18"},
      {"expect-text \"12\"", "expect-text \"\"", "expect-text []"},
  };
  for (const auto& c : cases) {
    sim::Command command;
    bool blank = false;
    std::string error;
    ASSERT_TRUE(sim::parse_command(c.first, 1, &command, &blank, &error)) << error;
    ASSERT_TRUE(sim::parse_command(c.then, 2, &command, &blank, &error)) << error;
    EXPECT_EQ(fields(command), c.parsed) << c.first;
    EXPECT_EQ(command.line, 2);
  }
}

// The commands a front end makes carry what a parsed line would, and where they came from.
TEST(MadeCommand, IsThatOfTheLineItStandsFor) {
  const sim::Command made[] = {
      sim::Command::press(11, "window"),
      sim::Command::release(-3, "window"),
      sim::Command::type("1+2=", "page"),
      sim::Command::screenshot("a.png", "page"),
  };
  const char* parsed[] = {"press 11", "release -3", "type [1+2=]", "screenshot [a.png]"};
  const CommandKind kinds[] = {CommandKind::Press, CommandKind::Release, CommandKind::Type,
                               CommandKind::Screenshot};
  for (std::size_t i = 0; i < std::size(made); ++i) {
    EXPECT_EQ(made[i].kind, kinds[i]) << parsed[i];
    EXPECT_EQ(fields(made[i]), parsed[i]);
    EXPECT_EQ(made[i].file, i < 2 ? "window" : "page") << parsed[i];
  }
}

// --type: spaces skipped, the text one type command; what it cannot enter is named whole.
TEST(ScriptForText, IsOneTypeCommandOrNamesTheCharacter) {
  sim::Script script;
  script.commands.push_back(sim::Command::press(1, "earlier"));
  std::string error;
  ASSERT_TRUE(sim::script_for_text(" 6 * 7 = ", &script, &error)) << error;
  EXPECT_EQ(script.name, "--type");
  ASSERT_EQ(script.commands.size(), 1u);
  EXPECT_EQ(fields(script.commands[0]), "type [6*7=]");
  EXPECT_EQ(script.commands[0].where(), "--type:1");
  const struct {
    const char* text;
    const char* error;
  } refused[] = {
      {"   ", "--type: nothing to type"},
      {"1 x", "--type: cannot enter 'x' (only 0-9 . + - * / =)"},
      {"2\xc3\x97" "3", "--type: cannot enter '\xc3\x97' (only 0-9 . + - * / =)"},
      {"1\xff" "2", "--type: cannot enter '\\xff' (only 0-9 . + - * / =)"},  // a byte alone
  };
  for (const auto& r : refused) {
    EXPECT_FALSE(sim::script_for_text(r.text, &script, &error)) << r.text;
    EXPECT_EQ(error, r.error);
  }
}

// A whole script from a stream: its commands in order, or the first bad line, or that it
// holds nothing; what the script held before is gone.
TEST(ParseScript, HoldsEveryCommandOrSaysWhyNot) {
  sim::Script script;
  script.commands.push_back(sim::Command::press(1, "earlier"));
  std::string error = "left from before";
  std::istringstream good("# a note\ntap up\n\nwait 5\r\nhash");
  ASSERT_TRUE(sim::parse_script(good, "g", &script, &error)) << error;
  EXPECT_EQ(script.name, "g");
  std::vector<std::string> seen;
  for (const sim::Command& c : script.commands) seen.push_back(c.where() + " " + fields(c));
  EXPECT_EQ(seen, (std::vector<std::string>{"g:2 tap 18", "g:4 wait 5", "g:5 hash"}));

  // A first line of three bytes is a comment, not a byte-order mark.
  std::istringstream note("#ab\n");
  EXPECT_TRUE(sim::parse_script(note, "n", &script, &error)) << error;
  EXPECT_TRUE(script.commands.empty());
  std::istringstream bad("tap up\ntpe 1\n");
  EXPECT_FALSE(sim::parse_script(bad, "b", &script, &error));
  EXPECT_EQ(error, "b:2: unknown command 'tpe': did you mean 'type'?");
  for (const char* empty : {"", " \t\n\n", "\xef\xbb\xbf\n"}) {
    std::istringstream in(empty);
    EXPECT_FALSE(sim::parse_script(in, "b", &script, &error)) << empty;
    EXPECT_EQ(error, "b: the script is empty");
  }
  // A stream with nothing to read from is said so.
  std::istream none(nullptr);
  EXPECT_FALSE(sim::parse_script(none, "n", &script, &error));
  EXPECT_EQ(error, "n: read error");
}

TEST(ParseScriptFile, NamesAFileThatCannotBeRead) {
  sim::Script script;
  std::string error;
  EXPECT_FALSE(sim::parse_script_file("/nonexistent/s.script", &script, &error));
  EXPECT_EQ(error, "/nonexistent/s.script: cannot open: No such file or directory");
}

// The control protocol's lines: at most kMaxLineLength bytes, a CR before the LF dropped,
// the last line without its LF, and false once the input has ended.
TEST(ReadLine, TakesEachLineAndSaysWhichAreTooLong) {
  const std::string longest(sim::kMaxLineLength, '#');
  std::istringstream in("hash\r\n\n" + longest + "\r\n" + longest + "#\n" + longest +
                        "#\r\n" + longest + "\r#\n\rshow");
  const struct {
    std::string line;
    bool too_long;
  } expected[] = {{"hash", false}, {"", false}, {longest, false}, {"", true},
                  {"", true},      {"", true},  {"\rshow", false}};
  std::string line;
  bool too_long = false;
  for (const auto& e : expected) {
    ASSERT_TRUE(sim::read_line(in, &line, &too_long));
    EXPECT_EQ(too_long, e.too_long);
    if (!e.too_long) {
      EXPECT_EQ(line, e.line);
    }
  }
  EXPECT_FALSE(sim::read_line(in, &line, &too_long));
  EXPECT_TRUE(in.eof());
  EXPECT_EQ(line, "");
}

}  // namespace
