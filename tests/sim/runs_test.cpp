// Whole runs of the built `plenvik`: trace, determinism, the firmware check, the control
// protocol, screen comparison, the examples and the demo.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

#include "host/image.h"
#include "host/png.h"
#include "platform/em.h"
#include "tests/sim/folder_runs.h"
#include "tests/sim/run_plenvik.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

using Runs = test::FolderRuns<>;

// Each tap posts a press and a release, so the records run up (1, 2), left (3, 4), select (5, 6),
// and the fifth is the press of select. The cursor starts at column 1, row 1, on the 5; up and
// left bring it to [0,0], the 7, which the press types.
TEST_F(Runs, TraceOfTheFifthRecordIsTheSelectOnSeven) {
  const test::Run r = run({"--headless", "--events", "-", "--trace"},
                          "tap up\ntap left\ntap select\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> trace = test::lines(r.out);
  // Must stay an ASSERT: the next check reads index 4, which a shorter trace does not have.
  ASSERT_GE(trace.size(), 5u);
  // The line is compared whole, so a field added, dropped or reordered in the trace fails here.
  // The 6 updates are the 3 that session_test.cpp counts at start-up and 3 more by this record.
  EXPECT_EQ(trace[4],
            "{\"seq\":5,\"type\":2,\"state\":1,\"id\":11,\"text\":\"7\",\"cursor\":[0,0],"
            "\"clear_on_next_number\":0,\"error\":0,\"last_button\":11,\"display_on\":1,"
            "\"updates\":6}");
}

// An expectation that fails after the application has ended fails the script: only
// events are dropped after the end.
TEST_F(Runs, AnExpectationAfterTheEndStillFails) {
  const test::Run r = run({"--headless", "--events", "-"}, "tap exit\nexpect-text \"9\"\n");
  // Status 1 is a script that ran and failed an expectation. Below, 2 stands for a script refused
  // before the run, and 3 for a font not found or a report not written.
  EXPECT_EQ(r.status, 1) << r.err;
  // The prefix is the script's name and line: `-` for standard input, and 2 because the
  // expectation follows `tap exit`.
  EXPECT_THAT(r.err, HasSubstr("-:2: expect-text: expected \"9\"")) << r.err;
}

// A script's state and hash lines go to standard output, one a line, where they came.
TEST_F(Runs, StateAndHashPrintTheirLines) {
  const test::Run r = run({"--headless", "--events", "-"}, "state\nhash\ntap select\nstate\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> out = test::lines(r.out);
  // Without --trace the commands' own lines are all there is: two states and one hash. The tap
  // between them prints nothing.
  ASSERT_EQ(out.size(), 3u) << r.out;
  EXPECT_THAT(out[0], StartsWith("{\"text\":\"\",\"cursor\":[1,1],")) << r.out;
  EXPECT_THAT(out[1], StartsWith("0x")) << r.out;
  // Each state is read where it stands in the script: the first before any key, the last after
  // select has typed the 5 under the starting cursor.
  EXPECT_THAT(out[2], StartsWith("{\"text\":\"5\",")) << r.out;
}

// Every record a command posts is traced: a typed character's taps that walk to its key,
// presses, releases and raw records alike, each as a press and a release here.
TEST_F(Runs, EveryRecordACommandPostsIsTraced) {
  // The order both scripts must yield. From the 5 in the middle, `type 7` walks up and left and
  // then selects. In the second script the raw records carry type, state and id, so `raw 2 1 19`
  // is the press of left and `raw 2 0 19` its release.
  const int ids[] = {kEMButtonUp, kEMButtonLeft, kEMButtonSelect};
  for (const char* script : {"type 7\n", "press up\nrelease up\nraw 2 1 19\nraw 2 0 19\ntap select\n"}) {
    const test::Run r = run({"--headless", "--events", "-", "--trace"}, script);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> trace = test::lines(r.out);
    ASSERT_EQ(trace.size(), 7u) << r.out;  // up, left, select, and the exit key's press
    for (std::size_t i = 0; i < 6; ++i) {
      EXPECT_THAT(trace[i], HasSubstr("\"type\":2,\"state\":" + std::to_string(i % 2 ? 0 : 1) +
                                      ",\"id\":" + std::to_string(ids[i / 2]) + ","))
          << script << i;
    }
  }
}

TEST_F(Runs, TypedExpressionEndsWithItsResultAndTheExitKey) {
  // Multiplication binds tighter than addition and subtraction: 1+2*3-4*5 is 1+6-20, hence the -13
  // in the last record.
  const test::Run r = run({"--headless", "--type", "1+2*3-4*5=", "--trace"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> trace = test::lines(r.out);
  ASSERT_FALSE(trace.empty());
  // Numbers start at 1 and rise by one a line, so a record lost from the trace, or written twice,
  // shows as a mismatch at its index.
  for (std::size_t i = 0; i < trace.size(); ++i) {
    EXPECT_THAT(trace[i], StartsWith("{\"seq\":" + std::to_string(i + 1) + ",")) << "gap in seq";
  }
  // The last record is the press of the exit key, id 24, which the run posts itself after the
  // typed text. The result is still shown in it, so the exit key clears nothing.
  EXPECT_THAT(trace.back(), StartsWith("{\"seq\":" + std::to_string(trace.size()) +
                                       ",\"type\":2,\"state\":1,\"id\":24,\"text\":\"-13\","));
}

// A font that fontconfig cannot find stops the run before it starts, with its reason.
TEST_F(Runs, AFontNotFoundIsExitThreeWithItsReason) {
  const test::Run r = run({"--headless", "--font", "NoSuchFamilyAnywhere", "--type", "1="});
  EXPECT_EQ(r.status, 3);
  // Standard output stays empty, so a caller that reads it gets no partial trace from a run that
  // never started.
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, StartsWith("plenvik: font \"NoSuchFamilyAnywhere\" not found")) << r.err;
}

TEST_F(Runs, SameScriptGivesTheSameBytes) {
  // The script goes through the things that could vary between runs: a calculation, the LCD
  // switched off and on again, a wait, and pictures taken in the middle and at the end. Its hash
  // and state lines land in the output beside the trace.
  const std::string script =
      "type 12.5*4=\ntap lcd\nscreenshot dark.png\ntap lcd\ntype -1=\nwait 1500\n"
      "screenshot mid.png\ntype /7=\nhash\nstate\n";
  test::write_file(path("d.script"), script);
  std::string out[2], pictures[2][3];
  // Both runs write the same file names in the same folder, so each run's pictures must be read
  // into memory before the next run overwrites them.
  for (int i = 0; i < 2; ++i) {
    const test::Run r = run({"--headless", "--events", "d.script", "--trace", "--screenshot",
                             "end.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    out[i] = r.out;
    pictures[i][0] = test::read_file(path("dark.png"));
    pictures[i][1] = test::read_file(path("mid.png"));
    pictures[i][2] = test::read_file(path("end.png"));
  }
  EXPECT_EQ(out[0], out[1]);
  for (int k = 0; k < 3; ++k) {
    // Two missing files would both read as empty strings and compare equal, so each picture must
    // first be shown to hold something.
    EXPECT_FALSE(pictures[0][k].empty());
    EXPECT_EQ(pictures[0][k], pictures[1][k]) << "picture " << k;
  }
  // Guards the comparisons above from passing on a screen that never changes.
  EXPECT_NE(pictures[0][0], pictures[0][1]) << "the LCD switched off looks dark";
}

// Only the clock differs between the two runs. The whole traces are compared, so no field of a
// trace line may depend on how much real time has passed.
TEST_F(Runs, RealTimeGivesTheSameTraceAsTheVirtualClock) {
  const test::Run virtual_run = run({"--headless", "--type", "12=", "--trace"});
  const test::Run real_run = run({"--headless", "--type", "12=", "--trace", "--real-time"});
  ASSERT_EQ(virtual_run.status, 0) << virtual_run.err;
  ASSERT_EQ(real_run.status, 0) << real_run.err;
  EXPECT_EQ(virtual_run.out, real_run.out);
}

// Computes the hash anew from the screenshot's pixels and compares it with what the `hash` command
// printed. Nothing happens between that command and the final screenshot, so both see the same
// screen.
TEST_F(Runs, HashIsTheDocumentedFnv1aOfTheScreenshot) {
  const test::Run r = run({"--headless", "--events", "-", "--screenshot", "s.png"},
                          "type 3*3=\nhash\n");
  ASSERT_EQ(r.status, 0) << r.err;
  host::Image image;
  std::string why;
  ASSERT_TRUE(host::read_png(path("s.png"), &image, &why)) << why;
  // The standard 64-bit FNV-1a offset basis; the factor in the next step is its prime. The byte is
  // mixed in before the multiplication, which is what sets FNV-1a apart from FNV-1. The product
  // wraps modulo 2^64, as unsigned arithmetic does.
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  auto add = [&hash](std::uint8_t byte) { hash = (hash ^ byte) * 0x100000001b3ULL; };
  // The size goes in before the pixels, so two pictures with the same bytes but different shapes
  // hash differently. Each side is fed as four bytes, lowest first: 288 is 0x120 and gives 20 01
  // 00 00, and 216 gives d8 00 00 00.
  for (std::uint32_t v : {static_cast<std::uint32_t>(image.width),
                          static_cast<std::uint32_t>(image.height)}) {
    for (int shift = 0; shift < 32; shift += 8) add(static_cast<std::uint8_t>(v >> shift));
  }
  for (std::uint8_t byte : image.rgb) add(byte);
  // `0x`, 16 digits and the terminating zero take 19 of the 24 bytes. The digits are padded with
  // zeros, so the text has the same length for every hash.
  char text[24];
  std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(hash));
  EXPECT_EQ(r.out, std::string(text) + "\n");
  EXPECT_EQ(image.width, 288);
  EXPECT_EQ(image.height, 216);
}

// One camera as given on the command line, and whether the application must refuse it. The name
// becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct FirmwareCase {
  const char* name;
  const char* product;  // nullptr: the default product
  const char* firmware;
  bool refused;
};

// GoogleTest finds this overload by argument-dependent lookup and so prints a case's name in its
// messages; without it, it would dump the struct's bytes, which here are mostly pointers.
void PrintTo(const FirmwareCase& c, std::ostream* os) { *os << c.name; }

// Joins the folder fixture, which supplies run() and path(), with the parameter that GetParam()
// returns.
class Firmware : public Runs, public ::testing::WithParamInterface<FirmwareCase> {};

// Pixels that differ from the top-left one, the background, in rows [first, last).
int marked_pixels(const host::Image& image, int first, int last) {
  // The rows asked for must lie within the image, and the image must not be empty, since the first
  // pixel is read as the background.
  int count = 0;
  for (int y = first; y < last; ++y) {
    for (int x = 0; x < image.width; ++x) {
      // Offset of the pixel's first byte, three bytes to a pixel: in an image 288 wide, x = 2 in
      // row 1 is at (288 + 2) * 3 = 870.
      const std::size_t i = (static_cast<std::size_t>(y) * image.width + x) * 3;
      if (!std::equal(&image.rgb[i], &image.rgb[i] + 3, image.rgb.begin())) ++count;
    }
  }
  return count;
}

TEST_P(Firmware, OldFirmwareOnTheNamedCameraShowsOnlyTheMessage) {
  const FirmwareCase& c = GetParam();
  std::vector<std::string> args = {"--headless", "--events", "-", "--trace",
                                   "--screenshot", "shot.png", "--firmware", c.firmware};
  // Without --product the run keeps the default camera, which the first cases need: they test the
  // version alone.
  if (c.product != nullptr) args.insert(args.end(), {"--product", c.product});
  const test::Run r = run(args, "hash\ntap select\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // A run on the default camera and firmware, whose whole output is the hash of the main screen.
  // It is the yardstick for both outcomes: a refusal must not show that screen, and an accepted
  // camera must show exactly it.
  const test::Run main_screen = run({"--headless", "--events", "-"}, "hash\n");
  ASSERT_EQ(main_screen.status, 0);
  const std::vector<std::string> out = test::lines(r.out);
  ASSERT_FALSE(out.empty());
  host::Image shot;
  std::string why;
  ASSERT_TRUE(host::read_png(path("shot.png"), &shot, &why)) << why;
  // The refusal ends the application, so the tap is dropped and no record is traced, not even an
  // exit key's. The picture must then have marks in the message's rows and none in the bands above
  // row 70 and from row 115 down; the rows next to the message are left unchecked.
  if (c.refused) {
    EXPECT_EQ(out.size(), 1u) << "no event record handled, only the hash printed:\n" << r.out;
    EXPECT_NE(out[0] + "\n", main_screen.out);
    EXPECT_GT(marked_pixels(shot, 84, 106), 200) << "the message's row";
    EXPECT_EQ(marked_pixels(shot, 0, 70), 0);
    EXPECT_EQ(marked_pixels(shot, 115, shot.height), 0);
  } else {
    // `hash` comes before the tap in the script, so its line is first, ahead of the trace of the
    // tap.
    EXPECT_EQ(out[0] + "\n", main_screen.out);
    EXPECT_THAT(r.out, HasSubstr("\"text\":\"5\""));
    EXPECT_GT(marked_pixels(shot, 0, 70), 0) << "the expression box";
  }
}

const FirmwareCase kFirmware[] = {
    {"v1_0_3", nullptr, "1.0.3", true},
    {"highest_refused_hex", nullptr, "0x010003FF", true},
    {"highest_refused_dotted", nullptr, "1.0.3.255", true},
    {"lowest_accepted", nullptr, "1.0.4", false},
    {"lowest_accepted_hex", nullptr, "0x01000400", false},
    {"top_bit_set", nullptr, "0x80000000", false},
    {"other_camera", "Other Camera", "1.0.0", false},
    {"name_with_extra_space", "KODAK DC290 Zoom Digital Camera ", "1.0.0", false},
    {"named_camera_given", "KODAK DC290 Zoom Digital Camera", "1.0.0", true},
};

INSTANTIATE_TEST_SUITE_P(Check, Firmware, ::testing::ValuesIn(kFirmware),
                         [](const ::testing::TestParamInfo<FirmwareCase>& info) {
                           // Used as the last part of the test's name, such as `v1_0_3`, in place
                           // of an index that would shift when a case is inserted.
                           return std::string(info.param.name);
                         });

TEST_F(Runs, ControlAnswersEveryLineAndGoesOnAfterABadOne) {
  // Eleven lines, the blank one included, so reply i belongs to input line i + 1. That one-to-one
  // pairing is what a client relies on to match answers to its commands.
  const std::string input =
      "hash\n"
      "foo 1\n"
      "type 1+1=\n"
      "expect-text \"2\"\n"
      "expect-text \"3\"\n"
      "\n"
      "screenshot c.png\n"
      "press 99999999999\n"
      "state\n"
      "press exit\n"
      "tap select\n";
  const test::Run r = run({"--control"}, input);
  // Errors are told in the replies alone; the process still exits with 0.
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> replies = test::lines(r.out);
  ASSERT_EQ(replies.size(), 11u) << r.out;
  EXPECT_TRUE(std::regex_match(replies[0], std::regex("ok 0x[0-9a-f]{16}"))) << replies[0];
  // A line that cannot be parsed is answered with its line number, as here and for the press
  // further down. A command that was parsed but failed, such as the second expect-text, is
  // answered without one.
  EXPECT_EQ(replies[1], "error: control:2: unknown command 'foo' (press release tap raw type wait screenshot expect-text expect-error expect-cursor expect-lcd expect-led expect-hash expect-screen hash state show)");
  EXPECT_EQ(replies[2], "ok");
  EXPECT_EQ(replies[3], "ok");
  EXPECT_EQ(replies[4], "error: expect-text: expected \"3\", found \"2\"");
  // The blank line is answered too; were it skipped, every later reply would be off by one.
  EXPECT_EQ(replies[5], "ok");
  EXPECT_EQ(replies[6], "ok c.png");
  EXPECT_TRUE(test::exists(path("c.png")));
  EXPECT_THAT(replies[7], StartsWith("error: control:8: number out of range"));
  // Neither the failed expectation nor the refused press has touched the application: the text is
  // still 2, and the cursor is at [2,3], on the equals key that `type` pressed last.
  EXPECT_THAT(replies[8], StartsWith("ok {\"text\":\"2\",\"cursor\":[2,3],"));
  EXPECT_EQ(replies[9], "ok");
  EXPECT_EQ(replies[10], "error: the application has ended");
}

TEST_F(Runs, TheExitKeyEndsTheApplicationAsItShould) {
  // The press alone, as a raw record, must end the application just as the full tap does.
  for (const char* exit : {"tap exit", "raw 2 1 24"}) {
    const test::Run control = run({"--control"}, std::string("tap select\n") + exit + "\nstate\n");
    ASSERT_EQ(control.status, 0) << control.err;
    const std::vector<std::string> replies = test::lines(control.out);
    ASSERT_EQ(replies.size(), 3u) << control.out;
    EXPECT_EQ(replies[1], "ok") << exit;
    // `state` is still answered after the end, unlike a tap, which gets an error then.
    EXPECT_THAT(replies[2], HasSubstr("\"ended\":1")) << exit;
    test::write_file(path("s.script"), std::string("tap select\n") + exit + "\n");
    const test::Run script = run({"--headless", "--events", "s.script"});
    EXPECT_EQ(script.status, 0) << exit;
    // Ending by the script's own exit key is no failure, so nothing is said about it.
    EXPECT_EQ(script.err, "") << exit;
  }
}

TEST_F(Runs, JunitReportNamesEachExpectationAndWhatBecameOfIt) {
  test::write_file(path("s.script"),
                   "type 1+2=\nexpect-text \"3\"\ntap clear\nexpect-text \"a<&>\"\n"
                   "expect-error 0\n");
  const test::Run failed = run({"--headless", "--events", "s.script", "--report", "junit", "r.xml"});
  EXPECT_EQ(failed.status, 1) << failed.err;
  const std::string xml = test::read_file(path("r.xml"));
  EXPECT_THAT(xml, StartsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites"));
  EXPECT_THAT(xml, HasSubstr("<testsuite name=\"s.script\" tests=\"3\" failures=\"1\" errors=\"0\" "
                             "skipped=\"1\""));
  EXPECT_THAT(xml, HasSubstr("name=\"s.script:2: expect-text &quot;3&quot;\" time="));
  // The quotes, angle brackets and ampersand of the expected text must all be escaped, as the
  // message is written in an attribute.
  EXPECT_THAT(xml, HasSubstr("<failure message=\"expect-text: expected &quot;a&lt;&amp;&gt;&quot;, "
                             "found &quot;&quot;\">"));
  EXPECT_THAT(xml, HasSubstr("name=\"s.script:5: expect-error 0\" time=\"0.000\">\n      <skipped"));
  EXPECT_THAT(xml, HasSubstr("</testsuites>\n"));
  // The second report goes to the same file and must replace the first.
  test::write_file(path("s.script"), "type 1+2=\nexpect-text \"3\"\n");
  const test::Run passed = run({"--headless", "--events", "s.script", "--report", "junit", "r.xml"});
  EXPECT_EQ(passed.status, 0) << passed.err;
  EXPECT_THAT(test::read_file(path("r.xml")), HasSubstr("tests=\"1\" failures=\"0\" errors=\"0\""));
}

// The report as a real XML parser reads it (python3's ElementTree): one line per test
// case, its name and its failure's message, or why it does not parse.
std::string parsed_report(const std::string& file) {
  // The shell takes the program in single quotes, so the Python code may use double quotes only.
  // The path after it arrives as sys.argv[1]. Standard error is merged into the output, so that a
  // parser's complaint shows up in the text the test compares.
  const std::string command =
      "python3 -c 'import sys, xml.etree.ElementTree as E\n"
      "for case in E.parse(sys.argv[1]).iter(\"testcase\"):\n"
      "  failure = case.find(\"failure\")\n"
      "  print(case.get(\"name\"), \"|\", \"\" if failure is None else failure.get(\"message\"))\n"
      "' " + file + " 2>&1";
  std::string out;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    // Reads up to the end of the output, which may come in several pieces; only the bytes just
    // read are appended, as the buffer is not zero-terminated.
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
    ::pclose(pipe);
  }
  return out;
}

// Whatever an expectation holds, the report stays XML: what XML 1.0 cannot hold at all
// (U+FFFE, U+FFFF) is written as an escape, and a tab as a reference, kept as a tab.
TEST_F(Runs, JunitReportIsXmlWhateverTheScriptSays) {
  // The bytes ef bf be and ef bf bf are U+FFFE and U+FFFF in UTF-8. The tab needs a reference
  // because a parser turns a raw tab in an attribute into a space.
  test::write_file(path("s.script"),
                   "expect-text \"a\xef\xbf\xbe\"\nexpect-text \"\xef\xbf\xbf\tb\"\n");
  const test::Run r = run({"--headless", "--events", "s.script", "--report", "junit", "r.xml"});
  EXPECT_EQ(r.status, 1) << r.err;
  const std::string cases = parsed_report(path("r.xml"));
  EXPECT_THAT(cases, HasSubstr("s.script:1: expect-text \"a\\uFFFE\" | expect-text: expected"));
  // The first expectation has failed, so this one was skipped: it has a name but no failure
  // message after the bar.
  EXPECT_THAT(cases, HasSubstr("s.script:2: expect-text \"\\uFFFF\tb\" |"));
}

// A script refused before the run still gets its report: one failed case naming the line.
TEST_F(Runs, ABadScriptGetsAReportOfOneFailedCase) {
  test::write_file(path("s.script"), "type 1+2=\nexpect-text \"3\"\njump 3\n");
  const test::Run r = run({"--headless", "--events", "s.script", "--report", "junit", "r.xml"});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(test::lines(r.err).size(), 1u) << r.err;
  const std::string xml = test::read_file(path("r.xml"));
  // A run refused before it started took no time.
  EXPECT_THAT(xml, HasSubstr("tests=\"1\" failures=\"1\" errors=\"0\" skipped=\"0\" time=\"0.000\""));
  EXPECT_THAT(xml, HasSubstr("(press release tap raw type wait screenshot expect-text expect-error "
                             "expect-cursor expect-lcd expect-led expect-hash expect-screen hash "
                             "state show)\" time=\"0.000\">"))
      << "the refused case took no time either";
  // The same text stands on both sides of the bar: the refusal is the case's name and also its
  // failure's message.
  EXPECT_EQ(parsed_report(path("r.xml")),
            "s.script:3: unknown command 'jump' (press release tap raw type wait screenshot expect-text expect-error expect-cursor expect-lcd expect-led expect-hash expect-screen hash state show) | "
            "s.script:3: unknown command 'jump' (press release tap raw type wait screenshot expect-text expect-error expect-cursor expect-lcd expect-led expect-hash expect-screen hash state show)\n");
}

// On a terminal the summary counts the expectations, one in the singular; piped, it says
// nothing.
TEST_F(Runs, APassingScriptSumsItselfUpOnATerminalOnly) {
  const struct {
    const char* script;
    const char* summary;
  } cases[] = {
      {"type 1+2=\nexpect-text \"3\"\nexpect-error 0\n",
       "plenvik: s\\.script: \\d+ events, 2 expectations held, [0-9.]+ s\r?\n"},
      {"type 1+2=\nexpect-text \"3\"\n",
       "plenvik: s\\.script: \\d+ events, 1 expectation held, [0-9.]+ s\r?\n"},
  };
  for (const auto& c : cases) {
    test::write_file(path("s.script"), c.script);
    // Calls run_plenvik directly, as the pseudo-terminal is an option that must be set by hand;
    // the working folder then has to be given too.
    test::RunOptions options;
    options.cwd = folder_;
    options.err_terminal = true;
    const test::Run shown = test::run_plenvik({"--headless", "--events", "s.script"}, options);
    EXPECT_EQ(shown.status, 0) << shown.err;
    // The pattern must cover all of standard error, so any further line fails. A terminal turns
    // the newline into a carriage return and a newline, hence the optional `\r`. The event count
    // and the time are left open.
    EXPECT_TRUE(std::regex_match(shown.err, std::regex(c.summary))) << shown.err;
  }
  // Runs the last case's script again, now with standard error going to a file.
  const test::Run piped = run({"--headless", "--events", "s.script"});
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.err, "");
}

// A report that cannot be written is said, whether the script ran or was refused.
TEST_F(Runs, AReportThatCannotBeWrittenIsSaid) {
  // One script and what a failed report makes of it. The exit status is the report's own 3 only if
  // the script passed; a refused script keeps its 2.
  struct Case {
    const char* script;
    int status;
    std::size_t lines;  // on standard error
  };
  const Case cases[] = {
      {"type 1+2=\nexpect-text \"3\"\n", 3, 1},
      {"jump 3\n", 2, 2},  // the refusal's own line, then the report's
  };
  for (const Case& c : cases) {
    test::write_file(path("s.script"), c.script);
    const test::Run r =
        run({"--headless", "--events", "s.script", "--report", "junit", "/dev/full"});
    EXPECT_EQ(r.status, c.status) << c.script << r.err;
    EXPECT_THAT(r.err, HasSubstr("plenvik: --report: ")) << c.script;
    // /dev/full can be opened, but each write to it fails with ENOSPC, so the error must be
    // noticed when the report is written and not only when the file is opened.
    EXPECT_THAT(r.err, HasSubstr("No space left on device")) << c.script;
    EXPECT_EQ(test::lines(r.err).size(), c.lines) << r.err;
  }
}

TEST_F(Runs, ControlRefusesAnOverlongLineAndReadsOn) {
  // The line is far over the limit of 4096 bytes. It must get one reply and be dropped to its end:
  // if its remainder were read as further lines, there would be more than three replies.
  const test::Run r = run({"--control"}, std::string(10000, 'x') + "\ntap select\nstate\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> replies = test::lines(r.out);
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(replies[0], "error: control:1: line longer than 4096 bytes");
  EXPECT_EQ(replies[1], "ok");
  EXPECT_THAT(replies[2], StartsWith("ok {\"text\":\"5\""));
}

TEST_F(Runs, ExpectScreenComparesPixelsAndWritesADiff) {
  // Makes the reference from the program's own screen, so the test depends on no stored picture
  // and no particular font rendering.
  ASSERT_EQ(run({"--headless", "--events", "-"}, "type 7\nscreenshot ref.png\n").status, 0);
  const test::Run same = run({"--headless", "--events", "-"}, "type 7\nexpect-screen ref.png\n");
  EXPECT_EQ(same.status, 0) << same.err;
  // A diff is written only on a mismatch; its name is the reference's with `.diff` before the
  // extension.
  EXPECT_FALSE(test::exists(path("ref.diff.png")));

  // The screenshot is taken just before the comparison, so shown.png holds the very pixels that
  // expect-screen compared.
  const test::Run other = run({"--headless", "--events", "-"},
                              "type 8\nscreenshot shown.png\nexpect-screen ref.png\n");
  EXPECT_EQ(other.status, 1);
  host::Image shown, reference, diff;
  std::string why;
  ASSERT_TRUE(host::read_png(path("shown.png"), &shown, &why)) << why;
  ASSERT_TRUE(host::read_png(path("ref.png"), &reference, &why)) << why;
  ASSERT_TRUE(host::read_png(path("ref.diff.png"), &diff, &why)) << why;
  // The loop below indexes the reference by the offsets of the shown picture, so both must have
  // the same size.
  ASSERT_EQ(shown.rgb.size(), reference.rgb.size());
  // Each differing pixel red, each other one a faded copy of the LCD's.
  host::Image expected = shown;
  std::size_t differing = 0;
  for (std::size_t i = 0; i < shown.rgb.size(); i += 3) {
    const bool differs = !std::equal(&shown.rgb[i], &shown.rgb[i] + 3, &reference.rgb[i]);
    differing += differs;
    for (std::size_t k = 0; k < 3; ++k) {
      // A differing pixel becomes 255, 0, 0. Any other channel is pressed into the range 160 to
      // 245: 0 gives 160, 200 gives 160 + 66 = 226, and 255 gives 245, so it never overflows a
      // byte.
      expected.rgb[i + k] = differs ? (k == 0 ? 255 : 0) : 160 + shown.rgb[i + k] / 3;
    }
  }
  // If the 7 and the 8 looked the same, the check of the diff would prove nothing.
  ASSERT_GT(differing, 0u);
  EXPECT_EQ(diff.width, 288);
  EXPECT_EQ(diff.height, 216);
  EXPECT_TRUE(diff.rgb == expected.rgb) << "the diff is not the LCD faded with its changes red";
  // The total is 288 * 216 = 62208 pixels, and the count must agree with the one made here.
  EXPECT_THAT(other.err, HasSubstr("-:3: expect-screen: " + std::to_string(differing) +
                                   " of 62208 pixels differ from 'ref.png' (diff in "
                                   "'ref.diff.png')"));
}

// A PNG's start as far as its header: the signature and an IHDR chunk of `width` x
// `height` 8-bit RGB, then the end; no pixel data at all.
std::string png_header_only(std::uint32_t width, std::uint32_t height) {
  // The CRC-32 that PNG uses, bit by bit: start from all ones, shift right with the reflected
  // polynomial, and invert at the end. For an empty IEND chunk it gives 0xae426082.
  const auto crc32 = [](const std::string& bytes) {
    std::uint32_t c = 0xffffffffu;
    for (unsigned char b : bytes) {
      c ^= b;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
    }
    return ~c;
  };
  // PNG stores its numbers with the highest byte first: 288 becomes 00 00 01 20.
  const auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 8), static_cast<char>(v)};
  };
  const auto chunk = [&](const std::string& type, const std::string& data) {
    // The length counts the data alone, while the checksum covers the type and the data but not
    // the length.
    return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(crc32(type + data));
  };
  // Both literals need their lengths: the second holds zero bytes, and without the 5 the string
  // would end after two. Those five bytes are 8 bits a channel, colour type RGB, and zero for
  // compression, filter and interlace. The whole file is 8 + 25 + 12 = 45 bytes.
  return std::string("\x89PNG\r\n\x1a\n", 8) +
         chunk("IHDR", be32(width) + be32(height) + std::string("\x08\x02\x00\x00\x00", 5)) +
         chunk("IEND", "");
}

// The size comes from the header, before anything is decoded: a small file that claims a
// huge picture costs nothing, in the check before the run and under the protocol alike.
TEST_F(Runs, ReferenceOfAnotherSizeIsRefusedFromItsHeader) {
  host::Image small;
  small.width = 10;
  small.height = 10;
  // 10 * 10 pixels of three bytes each.
  small.rgb.assign(300, 0);
  std::string why;
  ASSERT_TRUE(host::write_png(path("small.png"), small, &why)) << why;
  // Decoded, this picture would take 16384 * 16384 * 3 bytes, or 768 MiB, yet the file holds only
  // a header.
  test::write_file(path("huge.png"), png_header_only(16384, 16384));
  // One side alone off by one, either way.
  test::write_file(path("short.png"), png_header_only(288, 215));
  test::write_file(path("narrow.png"), png_header_only(287, 216));
  for (const std::string size : {"10x10", "16384x16384", "288x215", "287x216"}) {
    const std::string name = size == "10x10"         ? "small.png"
                             : size == "16384x16384" ? "huge.png"
                             : size == "288x215"     ? "short.png"
                                                     : "narrow.png";
    // The tap before the expectation and --trace show when the check is made: a single handled
    // record would leave a line on standard output, which must stay empty.
    const test::Run r = run({"--headless", "--events", "-", "--trace"},
                            "tap up\nexpect-screen " + name + "\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("-:2: expect-screen: reference '" + name + "' is " + size +
                                 ", the LCD is 288x216"));
    EXPECT_EQ(r.out, "");
    // Under the protocol there is no check ahead of the run, so the mismatch is found when the
    // command is executed. It is told as a reply and the process still exits with 0.
    const test::Run control = run({"--control"}, "expect-screen " + name + "\nstate\n");
    EXPECT_EQ(control.status, 0) << control.err;
    EXPECT_THAT(control.out, HasSubstr("expected '" + name + "' of " + size +
                                       ", found an LCD of 288x216"));
  }
}

TEST_F(Runs, EveryExampleHolds) {
  const std::filesystem::path examples = test::source_dir() + "/examples";
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(examples)) {
    if (entry.path().extension() != ".script") continue;
    ++count;
    test::RunOptions options;
    // The scripts are run from the source folder, so the paths on the command line, and any inside
    // the scripts, are relative to it.
    options.cwd = test::source_dir();
    const test::Run r = test::run_plenvik(
        {"--headless", "--events", "examples/" + entry.path().filename().string()}, options);
    EXPECT_EQ(r.status, 0) << entry.path() << "\n" << r.err;
  }
  // An empty or wrong folder would otherwise pass without having run anything.
  EXPECT_GT(count, 0);
}

TEST_F(Runs, NoDisplayRunsTheDemoHeadlessWithAShortSummary) {
  // An unreachable server, and no XDG_RUNTIME_DIR for a Wayland client to complain about.
  const std::vector<std::vector<std::string>> environments = {
      {}, {"DISPLAY=:97", "XDG_RUNTIME_DIR"}, {"WAYLAND_DISPLAY=wayland-97", "XDG_RUNTIME_DIR"}};
  for (const auto& environment : environments) {
    test::RunOptions options;
    options.cwd = folder_;
    // These entries are applied after run_plenvik has dropped both display variables, so a DISPLAY
    // given here does reach the program. An entry without `=` removes the variable.
    options.environment = environment;
    // No arguments at all: with no display to open, the program falls back to the demo.
    const test::Run r = test::run_plenvik({}, options);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> notes = test::lines(r.err);
    // Exactly two notes, the reason for the fallback and the picture's name; a display library's
    // own complaint would add a line and fail this.
    ASSERT_EQ(notes.size(), 2u) << r.err;
    EXPECT_THAT(notes[0], StartsWith("plenvik: no display ("));
    EXPECT_THAT(notes[0], HasSubstr("): running the demo headless"));
    EXPECT_THAT(notes[1], HasSubstr("plenvik-demo.png"));
    // What it typed and what that showed, one line each; no trace.
    const std::vector<std::string> summary = test::lines(r.out);
    // The screens line up in a column after the widest step.
    EXPECT_EQ(r.out,
              "demo: typed 12.5*4=     shows \"50\"\n"
              "demo: typed -8=         shows \"42\"\n"
              "demo: tapped clear      shows \"\"\n"
              "demo: typed 1+2*3-4*5=  shows \"-13\"\n"
              "demo: typed /3=         shows \"-4.3333333\"\n");
    // The picture is left in the working folder, and it must be readable and as wide as the LCD.
    host::Image demo;
    std::string why;
    ASSERT_TRUE(host::read_png(path("plenvik-demo.png"), &demo, &why)) << why;
    EXPECT_EQ(demo.width, 288);
  }
}

}  // namespace
