// Scripts run by the built `plenvik`: expectations that hold, that fail, and bad scripts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/sim/folder_runs.h"
#include "tests/sim/run_plenvik.h"

namespace {

using ::testing::HasSubstr;

// One script and how its run must end. Each row of kScripts becomes a test of its own, which
// writes the script to a fresh folder, runs the program there and compares the exit status, parts
// of both outputs and, for some rows, the absence of a file. The fields with defaults can be left
// out, and then check nothing.
struct ScriptCase {
  // Becomes part of the test's name, so it must be unique in the table and made of letters, digits
  // and underscores.
  const char* name;
  // A std::string and not a pointer, because one script holds a zero byte in its middle.
  std::string script;
  // 0 when the script ran and its expectations held, 1 when an expectation failed, 2 when the
  // script was refused before it ran.
  int status;
  const char* err_has = "";  // in standard error
  const char* out_has = "";  // in standard output
  // For example "after.png", which a screenshot command behind a failed expectation would have
  // written.
  const char* absent = "";   // a file the run must not leave behind, or ""
};

// GoogleTest calls this to print the parameter, so a failure shows the row's name instead of raw
// bytes.
void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

using ScriptRun = test::FolderRuns<::testing::TestWithParam<ScriptCase>>;

// Runs one row. The fixture creates the folder before and removes it afterwards, with whatever the
// script wrote there.
TEST_P(ScriptRun, EndsWithItsStatusAndMessage) {
  const ScriptCase& c = GetParam();
  test::write_file(folder_ + "/s.script", c.script);
  test::RunOptions options;
  // Relative names in a script, such as that of a screenshot, then land in the folder of this
  // test.
  options.cwd = folder_;
  // The script is given by its bare name, which is how the messages in the table quote it:
  // "s.script:2: ...".
  const test::Run run = test::run_plenvik({"--headless", "--events", "s.script"}, options);
  EXPECT_EQ(run.status, c.status) << run.err;
  EXPECT_THAT(run.out, HasSubstr(c.out_has));
  EXPECT_THAT(run.err, HasSubstr(c.err_has));
  // A script is accepted or refused as a whole. A mistake in its last line must keep the first
  // from running, so the only output is the one line of the complaint.
  if (c.status == 2) {
    EXPECT_EQ(test::lines(run.err).size(), 1u) << "one line for a bad script: " << run.err;
    EXPECT_EQ(run.out, "") << "nothing may run before the script is accepted";
  }
  // Without this guard the path would be the folder itself, which exists, and each row that names
  // no file would fail.
  if (*c.absent != '\0') {
    EXPECT_FALSE(test::exists(folder_ + "/" + c.absent)) << c.absent;
  }
}

// 5001 bytes before the line end, well past the limit of 4096. Both comments must stay above
// kScripts, which copies them while it is being initialised: objects in one source file are
// initialised in the order they are written.
const std::string kLongComment = "#" + std::string(5000, 'x') + "\n";
// "#" and 4095 more make exactly 4096 bytes, the longest line still accepted.
const std::string kLongestComment = "#" + std::string(4095, 'x') + "\n";

// Cursor expectations give the column first, then the row: from 1 1, the right key leads to 2 1.
// The first row checks precedence: 1+6-20 is -13. Literals such as "\x97" "3=" are split because a
// hex escape would otherwise swallow the digit after it. The script with a zero byte passes its
// length, 7, since a plain literal would end at that byte. Columns in messages count bytes from 1,
// so the control byte after "tap up" is at column 7.
const ScriptCase kScripts[] = {
    // Expectations that hold.
    {"arithmetic", "type 1+2*3-4*5=\nexpect-text \"-13\"\nexpect-error 0\nexpect-cursor 2 3\n", 0},
    {"division_by_zero", "type 7/0=\nexpect-text \"Error\"\nexpect-error 1\n", 0},
    {"lcd_toggle", "tap lcd\nexpect-lcd off\ntap lcd\nexpect-lcd on\n", 0},
    {"leds_at_start", "expect-led 0 mode0\nexpect-led 3 0x03000200\nexpect-led 2 mode0\n", 0},
    {"edge_of_keypad", "tap up\ntap up\ntap left\ntap left\nexpect-cursor 0 0\n", 0},
    {"other_event_types", "raw 4 1 2\nraw 0 7 7\nraw 2 2 20\nexpect-text \"\"\nexpect-cursor 1 1\n",
     0},
    {"press_acts_once",
     "press right\npress right\nexpect-cursor 2 1\nrelease right\npress right\n"
     "expect-cursor 3 1\n",
     0},
    {"names_and_numbers",
     "tap 20\ntap select2\ntap 0x0b\nexpect-text \"66\"\ntap delete2\nexpect-text \"6\"\n",
     0},
    {"comments_blanks_quotes", "# a comment\n\n   tap select   # the 5\nexpect-text \"5\"\n", 0},
    {"crlf_line_ends", "tap select\r\nexpect-text \"5\"\r\n", 0},
    {"byte_order_mark", "\xef\xbb\xbftap select\r\nexpect-text \"5\"\r\n", 0},
    {"byte_order_mark_alone", "\xef\xbb\xbf\ntap select\nexpect-text \"5\"\n", 0},
    {"utf8_comment", "# caf\xc3\xa9 \xe2\x9c\x93\ntap select\n", 0},
    {"comment_right_after_a_word", "wait 1#c\ntap select#c\nexpect-text \"5\"#c\n", 0},
    {"longest_line", kLongestComment + "tap select\n", 0},
    {"hash_prints", "hash\n", 0, "", "0x"},
    {"events_after_exit", "press exit\ntap select\nexpect-text \"\"\n", 0,
     "s.script:2: the application has ended"},
    // Expectations that fail: the line, what was expected and what was found.
    {"text_fails", "type 12=\nexpect-text \"13\"\n", 1,
     "s.script:2: expect-text: expected \"13\", found \"12\""},
    {"cursor_fails", "expect-cursor 0 0\n", 1, "expect-cursor: expected 0 0, found 1 1"},
    {"cursor_row_fails", "expect-cursor 1 0\n", 1, "expect-cursor: expected 1 0, found 1 1"},
    {"cursor_column_fails", "expect-cursor 0 1\n", 1, "expect-cursor: expected 0 1, found 1 1"},
    {"error_fails", "type 1/0=\nexpect-error 0\n", 1, "expect-error: expected 0, found 1"},
    {"lcd_fails", "expect-lcd off\n", 1, "expect-lcd: expected off, found on"},
    {"led_fails", "expect-led 1 unset\n", 1,
     "expect-led: expected unset, found 0x01000200 (mode0)"},
    {"amber_fast_blink_fails", "expect-led 2 mode1:2:2\n", 1,
     "expect-led: expected 0x02010202, found 0x02000200 (mode0)"},
    {"hash_fails", "expect-hash 0x0\n", 1, "expect-hash: expected 0x0000000000000000, found 0x"},
    // The texts as UTF-8; what would act on the terminal rather than show is escaped.
    {"text_fails_beyond_ascii", "expect-text \"\xc3\x97\"\n", 1,
     "s.script:1: expect-text: expected \"\xc3\x97\", found \"\""},
    {"text_fails_with_direction_override", "expect-text \"a\xe2\x80\xae" "b\\\\\"\n", 1,
     "expect-text: expected \"a\\u202eb\\\\\", found"},
    {"stops_at_first_failure", "expect-text \"x\"\nscreenshot after.png\n", 1,
     "s.script:1:", "", "after.png"},
    // Bad scripts: FILE:LINE and the offending word, nothing run.
    {"unknown_command", "tap up\njump 3\n", 2, "s.script:2: unknown command 'jump'"},
    {"unknown_key", "press banana\n", 2, "s.script:1: unknown key 'banana' (lcd clear"},
    {"unknown_command_lists_them", "jump 3\n", 2, "unknown command 'jump' (press release tap"},
    {"misspelt_command", "tap up\ntpe 6*7=\n", 2,
     "s.script:2: unknown command 'tpe': did you mean 'type'?\n"},
    {"misspelt_key", "tap slect\n", 2, "s.script:1: unknown key 'slect': did you mean 'select'?\n"},
    {"key_past_32_bits", "press 4294967296\n", 2, "number out of range: '4294967296'"},
    {"negative_key_past_32_bits", "release -2147483649\n", 2, "number out of range: '-2147483649'"},
    {"event_type_past_16_bits", "raw 65536 0 0\n", 2, "number out of range: '65536'"},
    // The lower bounds: one below the smallest accepted.
    {"negative_event_type", "raw -1 0 0\n", 2, "number out of range: '-1' (0 to 65535)"},
    {"negative_led", "expect-led -1 mode0\n", 2, "number out of range: '-1' (0 to"},
    {"negative_cursor", "expect-cursor -1 0\n", 2, "number out of range: '-1' (0 to 3)"},
    {"negative_cursor_row", "expect-cursor 0 -1\n", 2, "number out of range: '-1' (0 to 3)"},
    {"negative_error_flag", "expect-error -1\n", 2, "number out of range: '-1' (0 to 1)"},
    {"cursor_out_of_range", "expect-cursor 4 0\n", 2, "number out of range: '4'"},
    {"negative_wait", "wait -1\n", 2, "number out of range: '-1'"},
    {"wait_not_a_number", "wait soon\n", 2, "not a number: 'soon'"},
    {"type_a_letter", "type 1+x\n", 2, "s.script:1: 'type' cannot enter 'x'"},
    // A character beyond ASCII is quoted whole, not as its first byte.
    {"type_a_times_sign", "type 2\xc3\x97" "3=\n", 2,
     "s.script:1: 'type' cannot enter '\xc3\x97' in '2\xc3\x97" "3='"},
    {"byte_order_mark_later", "tap up\n\xef\xbb\xbftap up\n", 2,
     "s.script:2: unknown command '\xef\xbb\xbftap'"},
    {"missing_key", "press\n", 2, "missing argument: 'press KEY'"},
    {"missing_raw_word", "raw 2 1\n", 2, "missing argument: 'raw TYPE W8 W12'"},
    {"extra_word", "tap up down\n", 2, "unexpected word 'down'"},
    {"line_too_long", "tap up\n" + kLongComment, 2, "s.script:2: line longer than 4096 bytes"},
    {"control_byte", "tap up\x01\n", 2, "s.script:1: byte 0x01 at column 7 is not text"},
    {"nul_byte", std::string("tap\0up\n", 7), 2, "byte 0x00 at column 4 is not text"},
    {"not_utf8", "# caf\xe9\n", 2, "byte 0xe9 at column 6 is not text"},
    {"empty_script", "", 2, "s.script: the script is empty"},
    {"byte_order_mark_only", "\xef\xbb\xbf", 2, "s.script: the script is empty"},
    {"byte_order_mark_and_blanks", "\xef\xbb\xbf \t\r\n\n", 2, "s.script: the script is empty"},
    {"lines_of_blanks", "\n \t\n\t \r\n", 2, "s.script: the script is empty"},
    {"a_comment_alone", "# a note\n", 0, ""},  // a script that does nothing, said so
    {"c1_control", "# a\xc2\x85\n", 2, "s.script:1: byte 0xc2 at column 4 is not text"},
    {"direction_override_in_a_word", "tap \xe2\x80\xae" "pu\n", 2,
     "s.script:1: unknown key '\\u202epu'"},
    {"hash_without_0x", "expect-hash 123\n", 2, "not a 64-bit hex hash: '123'"},
    {"unterminated_quote", "expect-text \"abc\n", 2, "unterminated quote"},
    {"lcd_word", "expect-lcd maybe\n", 2, "expected on or off, not 'maybe'"},
    {"bad_hash", "expect-hash 0xZZ\n", 2, "not a 64-bit hex hash: '0xZZ'"},
    {"bad_led_state", "expect-led 0 mode1:3:0\n", 2, "bad LED state 'mode1:3:0'"},
    {"late_bad_line_runs_nothing", "screenshot first.png\ntap up\nfoo\n", 2,
     "s.script:3: unknown command 'foo'", "", "first.png"},
    {"screenshot_folder_missing", "screenshot nowhere/x.png\n", 2,
     "s.script:1: screenshot: no folder 'nowhere'"},
    {"reference_missing", "expect-screen missing.png\n", 2,
     "s.script:1: expect-screen: cannot read reference 'missing.png'"},
};

// Makes one test of each row, so a new row needs no other change.
INSTANTIATE_TEST_SUITE_P(Scripts, ScriptRun, ::testing::ValuesIn(kScripts),
                         [](const ::testing::TestParamInfo<ScriptCase>& info) {
                           // Names the test after its row instead of its position, so that a test
                           // keeps its name when rows are added above it.
                           return std::string(info.param.name);
                         });

using ScriptNotes = test::FolderRuns<>;

// However many events follow the application's end, the note that they are dropped is one line.
TEST_F(ScriptNotes, TheEndIsNotedOnce) {
  test::write_file(path("s.script"), "press exit\ntap clear\ntap clear\ntap clear\n");
  // The new variable is also called run and hides the method within its own initialiser; this->
  // reaches the method.
  const test::Run run = this->run({"--headless", "--events", "s.script"});
  // Events dropped after the end are worth a note but are no failure.
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = test::lines(run.err);
  // ASSERT, because lines[0] below must not be read from an empty vector.
  ASSERT_EQ(lines.size(), 1u) << run.err;
  EXPECT_THAT(lines[0], HasSubstr("s.script:2: the application has ended"));
}

}  // namespace
