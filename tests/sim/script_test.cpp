// Scripts run by the built `plenvik`: expectations that hold, that fail, and bad scripts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/sim/folder_runs.h"
#include "tests/sim/run_plenvik.h"

namespace {

using ::testing::HasSubstr;

// Drives the built `plenvik` and judges it from outside, by its exit status, standard output,
// standard error and the files it leaves. A row of kScripts becomes one ScriptRun test: its script
// is written to the test's folder, played with --headless --events, and the outcome compared with
// the row. A row of kUsage becomes one Usage test, which needs only a command line and expects a
// refusal. Status 0 means that the run held, 1 that an expectation failed, 2 that the script or
// command line was refused. The single tests cover what a row cannot say, such as how often a note
// appears or how wide the help text is.
struct ScriptCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  // A std::string and not a pointer, because a script may hold a NUL byte: nul_byte gives its
  // length, 7, so that the text does not end after "tap".
  std::string script;
  int status;
  const char* out_has;   // in standard output, or ""
  const char* err_has;   // in standard error, or ""
  const char* absent;    // a file the run must not leave behind, or ""
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ScriptCase. Without it a failing case would be shown as a dump of the object's bytes.
void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

using ScriptRun = test::FolderRuns<::testing::TestWithParam<ScriptCase>>;

// The checks use EXPECT, so a case with a wrong status still reports its output and messages as
// well.
TEST_P(ScriptRun, EndsWithItsStatusAndMessage) {
  const ScriptCase& c = GetParam();
  test::write_file(folder_ + "/s.script", c.script);
  test::RunOptions options;
  // The script is named relative to this folder. Messages then begin with plain "s.script:", as
  // the table expects, and files named in a script land where the check for c.absent looks.
  options.cwd = folder_;
  const test::Run run = test::run_plenvik({"--headless", "--events", "s.script"}, options);
  EXPECT_EQ(run.status, c.status) << run.err;
  // An empty text is part of any output, so a row that leaves out_has or err_has empty checks
  // nothing with it.
  EXPECT_THAT(run.out, HasSubstr(c.out_has));
  EXPECT_THAT(run.err, HasSubstr(c.err_has));
  // A bad script has a stricter contract than a failed expectation: a single line of complaint and
  // no output at all. Rows with status 1 are not held to this, as their scripts run up to the line
  // that fails.
  if (c.status == 2) {
    EXPECT_EQ(test::lines(run.err).size(), 1u) << "one line for a bad script: " << run.err;
    EXPECT_EQ(run.out, "") << "nothing may run before the script is accepted";
  }
  // Without this test an empty name would make the path the folder itself, which exists, and the
  // check below would fail.
  if (*c.absent != '\0') {
    EXPECT_FALSE(test::exists(folder_ + "/" + c.absent)) << c.absent;
  }
}

const std::string kLongComment = "#" + std::string(5000, 'x') + "\n";
// The '#' and 4095 more bytes make exactly 4096, the longest line accepted; the line end is not
// counted.
const std::string kLongestComment = "#" + std::string(4095, 'x') + "\n";

// Each row gives name, script, status, out_has, err_has and absent, in that order. In "arithmetic"
// multiplication goes first: 1 + 6 - 20 gives "-13". In "press_acts_once" the cursor starts at 1
// 1, and two presses without a release between them move it only once, to 2 1; after the release
// the next press takes it to 3 1. Columns in messages count bytes from 1, so in "# caf\xe9" the
// bad byte is at column 6.
const ScriptCase kScripts[] = {
    // Expectations that hold.
    {"arithmetic", "type 1+2*3-4*5=\nexpect-text \"-13\"\nexpect-error 0\nexpect-cursor 2 3\n", 0,
     "", "", ""},
    {"division_by_zero", "type 7/0=\nexpect-text \"Error\"\nexpect-error 1\n", 0, "", "", ""},
    {"lcd_toggle", "tap lcd\nexpect-lcd off\ntap lcd\nexpect-lcd on\n", 0, "", "", ""},
    {"leds_at_start", "expect-led 0 mode0\nexpect-led 3 0x03000200\nexpect-led 2 mode0\n", 0, "",
     "", ""},
    {"edge_of_keypad", "tap up\ntap up\ntap left\ntap left\nexpect-cursor 0 0\n", 0, "", "", ""},
    {"other_event_types", "raw 4 1 2\nraw 0 7 7\nraw 2 2 20\nexpect-text \"\"\nexpect-cursor 1 1\n",
     0, "", "", ""},
    {"press_acts_once", "press right\npress right\nexpect-cursor 2 1\nrelease right\n"
                        "press right\nexpect-cursor 3 1\n",
     0, "", "", ""},
    {"names_and_numbers", "tap 20\ntap select2\ntap 0x0b\nexpect-text \"66\"\ntap delete2\n"
                          "expect-text \"6\"\n",
     0, "", "", ""},
    {"comments_blanks_quotes", "# a comment\n\n   tap select   # the 5\nexpect-text \"5\"\n", 0,
     "", "", ""},
    {"crlf_line_ends", "tap select\r\nexpect-text \"5\"\r\n", 0, "", "", ""},
    {"byte_order_mark", "\xef\xbb\xbftap select\r\nexpect-text \"5\"\r\n", 0, "", "", ""},
    {"byte_order_mark_alone", "\xef\xbb\xbf\ntap select\nexpect-text \"5\"\n", 0, "", "", ""},
    {"utf8_comment", "# caf\xc3\xa9 \xe2\x9c\x93\ntap select\n", 0, "", "", ""},
    {"comment_right_after_a_word", "wait 1#c\ntap select#c\nexpect-text \"5\"#c\n", 0, "", "", ""},
    {"longest_line", kLongestComment + "tap select\n", 0, "", "", ""},
    {"hash_prints", "hash\n", 0, "0x", "", ""},
    {"events_after_exit", "press exit\ntap select\nexpect-text \"\"\n", 0, "",
     "s.script:2: the application has ended", ""},
    // Expectations that fail: the line, what was expected and what was found.
    {"text_fails", "type 12=\nexpect-text \"13\"\n", 1, "",
     "s.script:2: expect-text: expected \"13\", found \"12\"", ""},
    {"cursor_fails", "expect-cursor 0 0\n", 1, "", "expect-cursor: expected 0 0, found 1 1", ""},
    {"error_fails", "type 1/0=\nexpect-error 0\n", 1, "", "expect-error: expected 0, found 1", ""},
    {"lcd_fails", "expect-lcd off\n", 1, "", "expect-lcd: expected off, found on", ""},
    {"led_fails", "expect-led 1 unset\n", 1, "",
     "expect-led: expected unset, found 0x01000200 (mode0)", ""},
    {"amber_fast_blink_fails", "expect-led 2 mode1:2:2\n", 1, "",
     "expect-led: expected 0x02010202, found 0x02000200 (mode0)", ""},
    {"hash_fails", "expect-hash 0x0\n", 1, "", "expect-hash: expected 0x0000000000000000, found 0x",
     ""},
    // The texts as UTF-8; what would act on the terminal rather than show is escaped.
    {"text_fails_beyond_ascii", "expect-text \"\xc3\x97\"\n", 1, "",
     "s.script:1: expect-text: expected \"\xc3\x97\", found \"\"", ""},
    {"text_fails_with_direction_override", "expect-text \"a\xe2\x80\xae" "b\\\\\"\n", 1, "",
     "expect-text: expected \"a\\u202eb\\\\\", found", ""},
    {"stops_at_first_failure", "expect-text \"x\"\nscreenshot after.png\n", 1, "", "s.script:1:",
     "after.png"},
    // Bad scripts: FILE:LINE and the offending word, nothing run.
    {"unknown_command", "tap up\njump 3\n", 2, "", "s.script:2: unknown command 'jump'", ""},
    {"unknown_key", "press banana\n", 2, "", "s.script:1: unknown key 'banana' (lcd clear", ""},
    {"unknown_command_lists_them", "jump 3\n", 2, "", "unknown command 'jump' (press release tap", ""},
    {"misspelt_command", "tap up\ntpe 6*7=\n", 2, "",
     "s.script:2: unknown command 'tpe': did you mean 'type'?\n", ""},
    {"misspelt_key", "tap slect\n", 2, "", "s.script:1: unknown key 'slect': did you mean 'select'?\n",
     ""},
    {"key_past_32_bits", "press 4294967296\n", 2, "", "number out of range: '4294967296'", ""},
    {"negative_key_past_32_bits", "release -2147483649\n", 2, "",
     "number out of range: '-2147483649'", ""},
    {"event_type_past_16_bits", "raw 65536 0 0\n", 2, "", "number out of range: '65536'", ""},
    // The lower bounds: one below the smallest accepted.
    {"negative_event_type", "raw -1 0 0\n", 2, "", "number out of range: '-1' (0 to 65535)", ""},
    {"negative_led", "expect-led -1 mode0\n", 2, "", "number out of range: '-1' (0 to", ""},
    {"negative_cursor", "expect-cursor -1 0\n", 2, "", "number out of range: '-1' (0 to 3)", ""},
    {"negative_cursor_row", "expect-cursor 0 -1\n", 2, "", "number out of range: '-1' (0 to 3)",
     ""},
    {"negative_error_flag", "expect-error -1\n", 2, "", "number out of range: '-1' (0 to 1)", ""},
    {"cursor_out_of_range", "expect-cursor 4 0\n", 2, "", "number out of range: '4'", ""},
    {"negative_wait", "wait -1\n", 2, "", "number out of range: '-1'", ""},
    {"wait_not_a_number", "wait soon\n", 2, "", "not a number: 'soon'", ""},
    {"type_a_letter", "type 1+x\n", 2, "", "s.script:1: 'type' cannot enter 'x'", ""},
    // A character beyond ASCII is quoted whole, not as its first byte.
    {"type_a_times_sign", "type 2\xc3\x97" "3=\n", 2, "",
     "s.script:1: 'type' cannot enter '\xc3\x97' in '2\xc3\x97" "3='", ""},
    {"byte_order_mark_later", "tap up\n\xef\xbb\xbftap up\n", 2, "",
     "s.script:2: unknown command '\xef\xbb\xbftap'", ""},
    {"missing_key", "press\n", 2, "", "missing argument: 'press KEY'", ""},
    {"missing_raw_word", "raw 2 1\n", 2, "", "missing argument: 'raw TYPE W8 W12'", ""},
    {"extra_word", "tap up down\n", 2, "", "unexpected word 'down'", ""},
    {"line_too_long", "tap up\n" + kLongComment, 2, "", "s.script:2: line longer than 4096 bytes",
     ""},
    {"control_byte", "tap up\x01\n", 2, "", "s.script:1: byte 0x01 at column 7 is not text", ""},
    {"nul_byte", std::string("tap\0up\n", 7), 2, "", "byte 0x00 at column 4 is not text", ""},
    {"not_utf8", "# caf\xe9\n", 2, "", "byte 0xe9 at column 6 is not text", ""},
    {"empty_script", "", 2, "", "s.script: the script is empty", ""},
    {"byte_order_mark_only", "\xef\xbb\xbf", 2, "", "s.script: the script is empty", ""},
    {"byte_order_mark_and_blanks", "\xef\xbb\xbf \t\r\n\n", 2, "", "s.script: the script is empty",
     ""},
    {"c1_control", "# a\xc2\x85\n", 2, "", "s.script:1: byte 0xc2 at column 4 is not text", ""},
    {"direction_override_in_a_word", "tap \xe2\x80\xae" "pu\n", 2, "",
     "s.script:1: unknown key '\\u202epu'", ""},
    {"hash_without_0x", "expect-hash 123\n", 2, "", "not a 64-bit hex hash: '123'", ""},
    {"unterminated_quote", "expect-text \"abc\n", 2, "", "unterminated quote", ""},
    {"lcd_word", "expect-lcd maybe\n", 2, "", "expected on or off, not 'maybe'", ""},
    {"bad_hash", "expect-hash 0xZZ\n", 2, "", "not a 64-bit hex hash: '0xZZ'", ""},
    {"bad_led_state", "expect-led 0 mode1:3:0\n", 2, "", "bad LED state 'mode1:3:0'", ""},
    {"late_bad_line_runs_nothing", "screenshot first.png\ntap up\nfoo\n", 2, "",
     "s.script:3: unknown command 'foo'", "first.png"},
    {"screenshot_folder_missing", "screenshot nowhere/x.png\n", 2, "",
     "s.script:1: screenshot: no folder 'nowhere'", ""},
    {"reference_missing", "expect-screen missing.png\n", 2, "",
     "s.script:1: expect-screen: cannot read reference 'missing.png'", ""},
};

// ValuesIn takes every row, so a new case needs only a new row in the table.
INSTANTIATE_TEST_SUITE_P(Scripts, ScriptRun, ::testing::ValuesIn(kScripts),
                         [](const ::testing::TestParamInfo<ScriptCase>& info) {
                           // Names the test after its row instead of its index, as in
                           // Scripts/ScriptRun.EndsWithItsStatusAndMessage/arithmetic, so a test
                           // keeps its name when rows are added above it.
                           return std::string(info.param.name);
                         });

using ScriptNotes = test::FolderRuns<>;

// However many events follow the application's end, the note that they are dropped is one line.
TEST_F(ScriptNotes, TheEndIsNotedOnce) {
  test::write_file(path("s.script"), "press exit\ntap clear\ntap clear\ntap clear\n");
  // `this->` is needed: the variable `run` is already in scope in its own initializer and would
  // hide the fixture's method.
  const test::Run run = this->run({"--headless", "--events", "s.script"});
  // Events dropped after the end are no failure; they only cause the note.
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = test::lines(run.err);
  // ASSERT and not EXPECT, because lines[0] below must exist.
  ASSERT_EQ(lines.size(), 1u) << run.err;
  EXPECT_THAT(lines[0], HasSubstr("s.script:2: the application has ended"));
}

// A command line that must be refused. It has no field for the status, since every row expects 2.
struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  // Only a part of the message. A text that ends in "(" leaves open what follows in the brackets,
  // while one that ends in "\n" also fixes that nothing more follows on the line.
  const char* err_has;
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

// Needs no folder, since the test writes no files.
class Usage : public ::testing::TestWithParam<UsageCase> {};

// The files that the arguments name are not created here. A row such as speed_zero, with `--events
// s`, therefore expects the complaint about the option and not one about the script.
TEST_P(Usage, IsRefusedInOneLineWithStatus2) {
  const test::Run run = test::run_plenvik(GetParam().args);
  EXPECT_EQ(run.status, 2);
  EXPECT_THAT(run.err, HasSubstr(GetParam().err_has));
  // Hints such as "did you mean --headless?" have to fit on the same line as the complaint.
  EXPECT_EQ(test::lines(run.err).size(), 1u) << run.err;
  EXPECT_EQ(run.out, "");
}

// Number rows sit close to the bounds where they can: 5 for a zoom of 1 to 4, 9 for an animation
// zoom of 1 to 8. Paths such as "/" and "/dev/null" serve as a folder and an existing file without
// any setup. "2\xc3\x97" "3" is split in two because a hex escape takes in every hex digit after
// it, and the 3 would become part of the escape.
const UsageCase kUsage[] = {
    {"events_and_type", {"--headless", "--events", "a", "--type", "1"},
     "--events and --type cannot be combined"},
    {"control_and_gremlins", {"--control", "--gremlins", "5"},
     "--control and --gremlins cannot be combined"},
    {"zoom_headless", {"--headless", "--zoom", "2"}, "--zoom is for the window"},
    {"record_with_trace", {"--trace", "--record", "r.script"}, "--record is for the window"},
    {"zoom_out_of_range", {"--zoom", "5"}, "--zoom: '5' is not a whole number from 1 to 4 ("},
    {"zoom_not_a_number", {"--zoom", "abc"}, "--zoom: 'abc' is not a whole number from 1 to 4 ("},
    {"speed_zero", {"--events", "s", "--speed", "0"},
     "--speed: '0' is not a number from 0.01 to 1000 ("},
    {"animation_zoom_past_8", {"--headless", "--animation", "a.webp", "--animation-zoom", "9"},
     "--animation-zoom: '9' is not a whole number from 1 to 8 ("},
    {"color_unknown", {"--headless", "--show", "--color", "sometimes"},
     "--color: 'sometimes' is not auto, always or never ("},
    {"misspelt_option", {"--headles"}, "plenvik: unknown option --headles: did you mean --headless?"},
    {"misspelt_option_with_word", {"--evnets=s"}, "did you mean --events?"},
    {"color_without_show", {"--headless", "--type", "1=", "--color", "always"},
     "--color needs --show (or a script's show: --events, --control)"},
    {"screenshot_not_png", {"--headless", "--type", "1=", "--screenshot", "x.jpg"},
     "--screenshot: 'x.jpg' would hold PNG, not jpg: name it .png\n"},
    {"animation_not_webp", {"--headless", "--type", "1=", "--animation", "x.gif"},
     "--animation: 'x.gif' would hold WebP, not gif: name it .webp\n"},
    {"gremlins_negative", {"--gremlins", "-1"}, "--gremlins: '-1'"},
    {"gremlins_not_a_number", {"--gremlins", "many"}, "--gremlins: 'many'"},
    {"seed_alone", {"--seed", "3"}, "--seed needs --gremlins"},
    {"trace_with_control", {"--control", "--trace"}, "--trace cannot be combined with --control"},
    {"trace_with_gremlins", {"--gremlins", "10", "--trace"}, "--trace cannot be combined"},
    {"firmware_two_parts", {"--headless", "--firmware", "1.0"}, "--firmware: '1.0'"},
    {"firmware_part_too_big", {"--headless", "--firmware", "256.0.0"}, "--firmware: '256.0.0'"},
    {"firmware_five_parts", {"--headless", "--firmware", "1.0.4.5.6"}, "--firmware"},
    {"firmware_empty_part", {"--headless", "--firmware", "1..4"}, "--firmware"},
    {"firmware_negative", {"--headless", "--firmware", "-1.0.0"}, "--firmware"},
    {"firmware_bare_0x", {"--headless", "--firmware", "0x"}, "--firmware: '0x'"},
    {"firmware_nine_digits", {"--headless", "--firmware", "0x123456789"}, "--firmware"},
    {"firmware_garbage", {"--headless", "--firmware", "new"}, "--firmware: 'new'"},
    {"unknown_option", {"--bogus"}, "--bogus"},
    {"script_missing", {"--headless", "--events", "/nonexistent/s.script"},
     "/nonexistent/s.script: cannot open"},
    {"script_is_a_folder", {"--headless", "--events", "/"}, "/: is a folder"},
    {"screenshot_folder_missing", {"--headless", "--screenshot", "/nonexistent/x.png"},
     "--screenshot: no folder '/nonexistent'"},
    {"type_a_letter", {"--type", "1a"}, "--type: cannot enter 'a'"},
    {"type_a_times_sign", {"--type", "2\xc3\x97" "3"}, "--type: cannot enter '\xc3\x97' (only"},
    {"type_a_bad_byte", {"--type", "2\xff"}, "--type: cannot enter '\\xff' (only"},
    {"report_unknown_format", {"--events", "s", "--report", "xml", "r.xml"},
     "--report: unknown format 'xml'"},
    {"report_without_events", {"--headless", "--report", "junit", "r.xml"},
     "--report needs --events"},
    {"report_without_file", {"--events", "s", "--report", "junit"},
     "--report needs a format and a file"},
    {"record_without_display", {"--record", "r.script"}, "--record needs the window"},
    {"record_into_a_folder", {"--record", "/"}, "--record: '/' is a folder"},
    {"record_over_the_script", {"--events", "/dev/null", "--record", "/dev/null"},
     "--record: '/dev/null' is the script being played"},
    {"screenshot_dash_with_trace", {"--type", "1", "--trace", "--screenshot", "-"},
     "--screenshot - cannot be combined with --trace"},
};

// The prefix gives these tests the suite name CommandLine/Usage, which keeps them apart from the
// plain TEST(Usage, ...) below.
INSTANTIATE_TEST_SUITE_P(CommandLine, Usage, ::testing::ValuesIn(kUsage),
                         [](const ::testing::TestParamInfo<UsageCase>& info) {
                           return std::string(info.param.name);
                         });

// --speed is checked as a number: nan passed the range check and played unthrottled.
TEST(Speed, ThatIsNotANumberIsRefused) {
  // A plain TEST has no fixture to provide a folder, so this one makes its own and removes it at
  // the end.
  const std::string folder = test::temp_folder();
  // A script that is good in itself, so that only the speed is left to refuse.
  test::write_file(folder + "/s.script", "tap select\n");
  // Every ordered comparison with nan is false, so it is neither below 0.01 nor above 1000, and a
  // check that looks only for those two would let it pass. inf is above the upper bound.
  for (const char* speed : {"nan", "-nan", "inf"}) {
    const test::Run run = test::run_plenvik({"--events", folder + "/s.script", "--speed", speed});
    EXPECT_EQ(run.status, 2) << speed << ": " << run.err;
    // The status alone would not show what was refused; the message has to name the option.
    EXPECT_NE(run.err.find("--speed"), std::string::npos) << run.err;
  }
  // Reached even when a check above fails, because EXPECT carries on where ASSERT would return
  // from the test.
  std::filesystem::remove_all(folder);
}

TEST(Help, ListsEveryOptionWithAnExample) {
  const test::Run run = test::run_plenvik({"--help"});
  // Help that was asked for is a success and goes to standard output, unlike the refusals above.
  EXPECT_EQ(run.status, 0);
  // The names are kept by hand: a new option has to be added here to be looked for.
  for (const char* option : {"--headless", "--events", "--type", "--trace", "--screenshot",
                             "--product", "--firmware", "--real-time", "--control", "--zoom", "--link",
                             "--record", "--gremlins", "--seed", "--version", "--font"}) {
    EXPECT_THAT(run.out, HasSubstr(option));
  }
  // Compared letter by letter, quotes included, so a change to the example in the help has to be
  // made here too.
  EXPECT_THAT(run.out, HasSubstr("plenvik --headless --type \"1+2*3-4*5=\" --trace"));
  // Every line fits 80 columns, its descriptions wrapped under their column.
  for (const std::string& line : test::lines(run.out)) {
    // size() counts bytes, so a character beyond ASCII takes up more than one of the 80.
    EXPECT_LE(line.size(), 80u) << line;
  }
}

// Names without the usual extension are fine: a FIFO or a device has none.
TEST(Usage, OutputsWithoutAnExtensionAndInAnyCaseAreTaken) {
  const std::string folder = test::temp_folder();
  test::RunOptions options;
  // The names below are relative, so the pictures land in the folder that is removed at the end.
  options.cwd = folder;
  // No extension, the right one in capitals, and a name whose only dot comes first: "hidden" must
  // not be taken for an extension and refused as the jpg of x.jpg is.
  for (const char* name : {"lcd", "LCD.PNG", ".hidden"}) {
    const test::Run run = test::run_plenvik({"--headless", "--type", "1=", "--screenshot", name}, options);
    EXPECT_EQ(run.status, 0) << name << ": " << run.err;
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
