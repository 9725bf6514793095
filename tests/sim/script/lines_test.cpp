// The lines the simulator writes in the script language, and the key table they name:
// each line is what the script would say to post the same record again.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/em.h"
#include "sim/script/keys.h"
#include "sim/script/lines.h"
#include "sim/script/script.h"

namespace {

// One case: the three values of an event record and the exact text event_line must write for them.
// For a button event, word8 is the state (1 press, 0 release) and word12 the key code.
struct Record {
  std::uint16_t type;
  std::int32_t word8;
  std::int32_t word12;
  const char* line;
};

class EventLine : public ::testing::TestWithParam<Record> {};

TEST_P(EventLine, NamesTheRecordAndParsesBackToIt) {
  const Record& r = GetParam();
  const std::string line = sim::event_line(r.type, r.word8, r.word12);
  EXPECT_EQ(line, r.line);
  std::optional<sim::Command> command;
  std::string error;
  // These two are ASSERT, not EXPECT, because the code below dereferences the optional.
  ASSERT_TRUE(sim::parse_line(line, "t", 1, &command, &error)) << error;
  ASSERT_TRUE(command.has_value());
  // A raw command carries the three numbers as they are. A press or release carries only its kind
  // and key, so the record is rebuilt from those: "press select" gives state 1 and key 11.
  if (command->kind == sim::CommandKind::Raw) {
    EXPECT_EQ(command->event_type, r.type);
    EXPECT_EQ(command->word8, r.word8);
    EXPECT_EQ(command->word12, r.word12);
  } else {
    EXPECT_EQ(r.type, kEMEventButton);
    EXPECT_EQ(command->kind == sim::CommandKind::Press ? 1 : 0, r.word8);
    EXPECT_EQ(command->key, r.word12);
  }
}

// A key in the table is written by name and another code as a signed decimal, as with 99 and -24.
// A raw line keeps numbers even for a named key, so select stays 11.
INSTANTIATE_TEST_SUITE_P(
    Records, EventLine,
    ::testing::Values(Record{kEMEventButton, 1, kEMButtonSelect, "press select"},
                      Record{kEMEventButton, 0, kEMButtonSoftDelete, "release delete2"},
                      Record{kEMEventButton, 1, kEMButtonExit, "press exit"},
                      Record{kEMEventButton, 0, 99, "release 99"},
                      Record{kEMEventButton, 1, -24, "press -24"},
                      // Only states 0 and 1 are a press or a release.
                      Record{kEMEventButton, 2, kEMButtonSelect, "raw 2 2 11"},
                      Record{kEMEventApplication, 1, kEMButtonSelect, "raw 4 1 11"},
                      Record{0, 0, 0, "raw 0 0 0"}));

struct LineCase {
  const char* script_line;
  const char* recorded;  // "" for a command that is not recorded
};

class RecordedLine : public ::testing::TestWithParam<LineCase> {};

// The line goes through the parser first, so a key's spelling need not survive: "release 10" comes
// back as "release delete2".
TEST_P(RecordedLine, IsTheScriptsOwnOrLeftOut) {
  std::optional<sim::Command> command;
  std::string error;
  ASSERT_TRUE(sim::parse_line(GetParam().script_line, "t", 1, &command, &error)) << error;
  ASSERT_TRUE(command.has_value());
  EXPECT_EQ(sim::recorded_line(*command), GetParam().recorded);
}

// The exit key is left out however it is spelled, by name, as 24 or inside a raw button record.
// "raw 2 -1 11" stays raw because -1 is neither press nor release.
INSTANTIATE_TEST_SUITE_P(
    Commands, RecordedLine,
    ::testing::Values(LineCase{"press select", "press select"},
                      LineCase{"release 10", "release delete2"},
                      LineCase{"tap 23", "tap select2"},
                      LineCase{"press 77", "press 77"},
                      LineCase{"raw 4 5 6", "raw 4 5 6"},
                      LineCase{"raw 2 -1 11", "raw 2 -1 11"},
                      LineCase{"type 1+2=", "type 1+2="},
                      // The replay presses exit itself when the script runs out.
                      LineCase{"press exit", ""}, LineCase{"tap 24", ""},
                      LineCase{"raw 2 1 24", ""},
                      LineCase{"wait 100", ""}, LineCase{"expect-text \"3\"", ""},
                      LineCase{"hash", ""}));

// Looking up both ways catches a clash: if two entries shared a code under different names,
// key_name could return only one of them and the other would fail.
TEST(KeyTable, NamesEveryButtonOnceAndOnlyTheExitKeyDoesNotAct) {
  for (const sim::KeyName& key : sim::kKeyNames) {
    EXPECT_EQ(sim::key_code(key.name), key.code) << key.name;
    EXPECT_STREQ(sim::key_name(key.code), key.name);
    EXPECT_EQ(sim::key_acts(key.code), key.code != kEMButtonExit) << key.name;
  }
  // Codes without a table entry, including 0 and the negated select code -11, have a null name and
  // do not act.
  for (std::int32_t unknown : {0, 2, 12, 22, 25, -11}) {
    EXPECT_EQ(sim::key_name(unknown), nullptr) << unknown;
    EXPECT_FALSE(sim::key_acts(unknown)) << unknown;
  }
  EXPECT_EQ(sim::key_code("power"), std::nullopt);
}

// A blank or comment line gives no command, even into an optional that holds the last one.
TEST(ParseLine, ABlankOrCommentLineEmptiesTheCommand) {
  for (const char* empty : {"", "  \t", "# a note"}) {
    std::optional<sim::Command> command;
    std::string error;
    // Filled first, since a fresh optional would be empty whether or not parse_line reset it.
    ASSERT_TRUE(sim::parse_line("tap up", "t", 1, &command, &error)) << error;
    ASSERT_TRUE(command.has_value());
    // A blank line is a success, so a caller must check has_value() as well as the result.
    ASSERT_TRUE(sim::parse_line(empty, "t", 2, &command, &error)) << error;
    EXPECT_FALSE(command.has_value()) << "'" << empty << "'";
  }
}

// Zero shows the padding to full width; the second value has letters, which shows their case.
TEST(HashText, IsSixteenLowerCaseHexDigits) {
  EXPECT_EQ(sim::hash_text(0), "0x0000000000000000");
  EXPECT_EQ(sim::hash_text(0xCBF29CE484222325ULL), "0xcbf29ce484222325");
}

}  // namespace
