// The command line of the built `plenvik`: what it refuses, and its help.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/sim/run_plenvik.h"

namespace {

using ::testing::HasSubstr;

// Runs the built program with command lines it has to refuse, and a few it has to take, and judges
// it from outside by exit status, standard error and standard output. A row of kUsage becomes one
// test of the Usage fixture: its args go to test::run_plenvik and its err_has is looked for in the
// error text. Plain tests further down cover what needs files made for it or expects status 0.
struct UsageCase {
  // Ends up in the test's name, where GoogleTest takes letters, digits and underscores; two rows
  // with the same name stop the test program at start-up.
  const char* name;
  std::vector<std::string> args;
  // A part of the message: rows that end in an open bracket leave the rest of the line free to
  // change, while those that end in a newline also pin where the message stops.
  const char* err_has;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// UsageCase; without it a failing case would print raw bytes.
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class Usage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(Usage, IsRefusedInOneLineWithStatus2) {
  const test::Run run = test::run_plenvik(GetParam().args);
  EXPECT_EQ(run.status, 2);
  EXPECT_THAT(run.err, HasSubstr(GetParam().err_has));
  // Finding the substring would not notice a usage text printed around the message, so the number
  // of lines is checked on its own.
  EXPECT_EQ(test::lines(run.err).size(), 1u) << run.err;
  EXPECT_EQ(run.out, "");
}

// Several numbers sit just past a limit: zoom 5 against 1 to 4, animation zoom 9 against 1 to 8.
// The script `s` is not made here, so the fault in the other option has to be reported, not a file
// that cannot be opened. The times sign is split from the 3 because a hex escape would take that
// digit too.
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

INSTANTIATE_TEST_SUITE_P(CommandLine, Usage, ::testing::ValuesIn(kUsage),
                         [](const ::testing::TestParamInfo<UsageCase>& info) {
                           // Names the test after its row, as in
                           // CommandLine/Usage.IsRefusedInOneLineWithStatus2/seed_alone; the
                           // default is the row's index, which shifts when a row is inserted.
                           return std::string(info.param.name);
                         });

// --speed is checked as a number: nan passed the range check and played unthrottled.
TEST(Speed, ThatIsNotANumberIsRefused) {
  const std::string folder = test::temp_folder();
  // The script has to exist: one that cannot be opened is refused with status 2 as well, and the
  // speed would go untested.
  test::write_file(folder + "/s.script", "tap select\n");
  // Ordered comparisons with nan are false, so asking whether it is below 0.01 or above 1000 finds
  // nothing wrong; inf does exceed the upper limit.
  for (const char* speed : {"nan", "-nan", "inf"}) {
    const test::Run run = test::run_plenvik({"--events", folder + "/s.script", "--speed", speed});
    EXPECT_EQ(run.status, 2) << speed << ": " << run.err;
    EXPECT_NE(run.err.find("--speed"), std::string::npos) << run.err;
  }
  std::filesystem::remove_all(folder);
}

TEST(Help, ListsEveryOptionWithAnExample) {
  const test::Run run = test::run_plenvik({"--help"});
  EXPECT_EQ(run.status, 0);
  for (const char* option : {"--headless", "--events", "--type", "--trace", "--screenshot",
                             "--product", "--firmware", "--real-time", "--control", "--zoom",
                             "--link", "--record", "--gremlins", "--seed", "--version", "--font"}) {
    EXPECT_THAT(run.out, HasSubstr(option));
  }
  EXPECT_THAT(run.out, HasSubstr("plenvik --headless --type \"1+2*3-4*5=\" --trace"));
  // Every line fits 80 columns, its descriptions wrapped under their column.
  for (const std::string& line : test::lines(run.out)) {
    // Counts bytes, so a character outside ASCII would use up more than one of the 80.
    EXPECT_LE(line.size(), 80u) << line;
  }
}

// Names without the usual extension are fine: a FIFO or a device has none; a dot in a
// folder's name is no extension of the file's.
TEST(Usage, OutputsWithoutAnExtensionAndInAnyCaseAreTaken) {
  const std::string folder = test::temp_folder();
  std::filesystem::create_directory(folder + "/shots.d");
  test::RunOptions options;
  options.cwd = folder;
  // In turn: no dot at all, the extension in capitals, a leading dot that starts a hidden name,
  // and a dot that belongs to the folder.
  for (const char* name : {"lcd", "LCD.PNG", ".hidden", "shots.d/lcd"}) {
    const test::Run run = test::run_plenvik({"--headless", "--type", "1=", "--screenshot", name}, options);
    EXPECT_EQ(run.status, 0) << name << ": " << run.err;
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
