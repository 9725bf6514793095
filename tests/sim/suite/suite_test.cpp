// `plenvik test` run as a program on suites in a temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "host/png.h"
#include "sim/run/trace.h"
#include "sim/script/lines.h"
#include "tests/common/temp_folder.h"
#include "tests/common/webp_frames.h"
#include "tests/sim/run_plenvik.h"

namespace {

namespace fs = std::filesystem;

// The times of a run, which no two runs share.
std::string without_times(const std::string& text) {
  // Turns "0.03 s" into "T s"; the word boundary keeps a number followed by a longer word that
  // starts with s as it is.
  return std::regex_replace(text, std::regex(R"([0-9]+\.[0-9]+ s\b)"), "T s");
}

// The report gives its times as attributes without a unit, which without_times would not match.
std::string junit_without_times(const std::string& text) {
  return std::regex_replace(text, std::regex(R"(time="[0-9.]+")"), "time=\"T\"");
}

// Each run of the program has the temporary folder as its working directory, the same one that
// write and read work in. Scripts, references and reports can therefore be named by short relative
// paths, and the messages expected below show those paths unchanged.
class Suite : public test::TempFolderTest<> {
 protected:
  void write(const std::string& name, const std::string& text) {
    // Makes the folders on the way first, so a test can write "u/u.script" without preparing "u".
    fs::create_directories(fs::path(folder_ / fs::path(name)).parent_path());
    test::write_file(folder_ + "/" + name, text);
  }
  std::string read(const std::string& name) { return test::read_file(folder_ + "/" + name); }
  bool exists(const std::string& name) { return test::exists(folder_ + "/" + name); }
  test::Run plenvik(const std::vector<std::string>& args) {
    test::RunOptions options;
    options.cwd = folder_;
    return test::run_plenvik(args, options);
  }
  // The records a script's headless run traced before the exit key that ends it.
  std::size_t traced(const std::string& script) {
    const test::Run run = plenvik({"--headless", "--events", script, "--trace"});
    // The exit key's own record is the last line and is taken off. The exit status is left alone,
    // because scripts that fail are counted here too.
    return test::lines(run.out).size() - 1;
  }
  host::Image image(const std::string& name) {
    host::Image picture;
    std::string why;
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which this function cannot
    // do.
    EXPECT_TRUE(host::read_png(folder_ + "/" + name, &picture, &why)) << why;
    return picture;
  }

  void write_mixed_suite() {
    write("suite/pass.script", "type 6*7=\nexpect-text \"42\"\n");
    write("suite/fail.script",
          "type 1+2=\nexpect-text \"3\"\ntype *2=\nexpect-text \"7\"\nexpect-error 0\n");
    write("suite/bad.script", "type 1\nfrobnicate\n");
  }
};

TEST_F(Suite, ALineAScriptInTheSuitesOrderAndAClosingLineWhateverTheWorkers) {
  write_mixed_suite();
  // The event counts come from separate headless runs of the same scripts, so they need no change
  // here when a key sequence takes more or fewer events.
  const std::string expected =
      "bad suite/bad.script:2: unknown command 'frobnicate' (press release tap raw type wait screenshot expect-text expect-error expect-cursor expect-lcd expect-led expect-hash expect-screen hash state show)\n"
      "failed suite/fail.script:4: expect-text: expected \"7\", found \"6\" (" +
      std::to_string(traced("suite/fail.script")) +
      " events, 1 of 2 expectations held, T s)\n"
      "passed suite/pass.script (" +
      std::to_string(traced("suite/pass.script")) +
      " events, 1 expectation held, T s)\n"
      "1 passed, 1 failed, 1 bad\n";
  // One worker runs the scripts in turn; eight are more than there are scripts, so they may finish
  // in any order while the lines must not move.
  for (const char* jobs : {"1", "8"}) {
    const test::Run run = plenvik({"test", "-j", jobs, "suite"});
    // The bad script decides the status even though another one failed.
    EXPECT_EQ(run.status, 2) << jobs;
    EXPECT_EQ(without_times(run.out), expected) << jobs;
    EXPECT_EQ(run.err, "") << jobs;
  }
  // Without the bad script a failure is status 1; a suite that passes is 0.
  fs::remove(folder_ + "/suite/bad.script");
  EXPECT_EQ(plenvik({"test", "suite"}).status, 1);
  EXPECT_EQ(plenvik({"test", "suite/pass.script"}).status, 0);
}

TEST_F(Suite, ScriptsRunInOneWorkerAsEachInAProcessOfItsOwn) {
  // Each script finds what the one before it would leave behind if the reset missed it:
  // the LCD off, a typed text, an error, a moved highlight.
  write("r/a.script", "type 12\nexpect-text \"12\"\ntap lcd\nexpect-lcd off\n");
  write("r/b.script", "expect-lcd on\nexpect-text \"\"\nexpect-cursor 1 1\ntype 7/0=\nexpect-error 1\n");
  write("r/c.script", "expect-error 0\ntap up\ntap up\nexpect-cursor 1 0\nexpect-led 0 0x00000200\n");
  // Fails on purpose, so that r/e.script also shows that nothing is left over from a script that
  // stopped at a failure.
  write("r/d.script", "expect-cursor 1 1\ntype 3\nexpect-text \"4\"\n");
  write("r/e.script", "expect-text \"\"\ntype 2*\nexpect-text \"2*\"\n");
  const test::Run together = plenvik({"test", "-j", "1", "--report", "junit", "all.xml", "r"});
  std::string one_by_one, cases;
  for (const char* name : {"a", "b", "c", "d", "e"}) {
    const std::string script = std::string("r/") + name + ".script";
    const test::Run alone = plenvik({"test", "--report", "junit", "one.xml", script});
    // The first line is the script's result; the closing line with the totals is left out, as it
    // counts one script here and five in the joint run.
    one_by_one += test::lines(alone.out).front() + "\n";
    const std::string xml = read("one.xml");
    // The space after the name keeps the search from stopping at the root element, whose totals
    // differ between one script and five. The cut ends before the root's closing tag, so only the
    // suites themselves are joined.
    const std::size_t from = xml.find("  <testsuite ");
    cases += xml.substr(from, xml.rfind("</testsuites>") - from);
  }
  EXPECT_EQ(together.status, 1);
  const std::vector<std::string> lines = test::lines(together.out);
  ASSERT_EQ(lines.size(), 6u) << together.out;
  EXPECT_EQ(lines.back(), "4 passed, 1 failed");
  std::string result_lines;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) result_lines += lines[i] + "\n";
  EXPECT_EQ(without_times(result_lines), without_times(one_by_one));
  // The comparison above would also hold if both ways of running lost the message, so the failure
  // is checked by its text as well.
  EXPECT_NE(result_lines.find("r/d.script:3: expect-text: expected \"4\", found \"3\""),
            std::string::npos);
  const std::string all = read("all.xml");
  const std::size_t from = all.find("  <testsuite ");
  EXPECT_EQ(junit_without_times(all.substr(from, all.rfind("</testsuites>") - from)),
            junit_without_times(cases));
}

TEST_F(Suite, AFailuresEvidenceShowsTheScreenAtTheFailureAndReplaysToIt) {
  write("s/pass.script", "expect-error 0\n");
  // The screenshot just before the failing line is the picture that the evidence has to match. The
  // "type 9" after it must not run, or the screen and the trace would show more than the failure.
  write("s/late.script", "type 12+3=\ntap left\nscreenshot at-failure.png\nexpect-text \"16\"\ntype 9\n");
  // A previous run's evidence of a script that passes now, and a file that is not evidence.
  write("plenvik-results/s/pass.script/message.txt", "old\n");
  write("plenvik-results/notes.txt", "mine\n");
  const test::Run run = plenvik({"test", "s"});
  ASSERT_EQ(run.status, 1) << run.out << run.err;
  // The old evidence of a script that now passes is removed, while a file in the same folder that
  // belongs to no script stays.
  EXPECT_FALSE(exists("plenvik-results/s/pass.script"));
  EXPECT_EQ(read("plenvik-results/notes.txt"), "mine\n");

  const std::string evidence = "plenvik-results/s/late.script/";
  EXPECT_EQ(read(evidence + "message.txt"),
            "s/late.script:4: expect-text: expected \"16\", found \"15\"\n");
  EXPECT_EQ(read(evidence + "lcd.png"), read("at-failure.png"));
  EXPECT_EQ(test::lines(read(evidence + "trace.jsonl")).size(), traced("s/late.script"));
  // Ends before the failing expectation, so playing it stops at the screen of the failure.
  EXPECT_EQ(read(evidence + "replay.script"), "type 12+3=\ntap left\nscreenshot at-failure.png\n");
  EXPECT_FALSE(exists(evidence + "expected.png"));

  const host::Image lcd = image(evidence + "lcd.png");
  const std::string animation = read(evidence + "animation.webp");
  test::DecodedAnimation decoded;
  std::string why;
  ASSERT_TRUE(test::decode_animation({animation.begin(), animation.end()}, &decoded, &why)) << why;
  ASSERT_FALSE(decoded.frames.empty());
  const host::Image& last = decoded.frames.back().image;
  ASSERT_GT(last.height, lcd.height);  // the key band under the LCD
  ASSERT_EQ(last.width, lcd.width);
  // Pixels are stored row after row. As both pictures have the same width, the LCD at the top of
  // the frame is exactly the beginning of the frame's bytes.
  EXPECT_TRUE(std::equal(lcd.rgb.begin(), lcd.rgb.end(), last.rgb.begin()));

  test::RunOptions options;
  options.cwd = folder_;
  // The added command asks for the hash of the screen reached, and its answer is the last line of
  // output. It must be the hash of lcd.png, which ties the replay to the saved picture.
  options.input = read(evidence + "replay.script") + "hash\n";
  const test::Run control = test::run_plenvik({"--control"}, options);
  EXPECT_EQ(test::lines(control.out).back(), "ok " + sim::hash_text(sim::image_hash(lcd)));
}

TEST_F(Suite, AnExpectScreensEvidenceHoldsTheReferenceAndTheDiff) {
  // The reference shows a typed 2 and the script types 1, so the two screens differ in some pixels
  // but not in size.
  ASSERT_EQ(plenvik({"--headless", "--type", "2", "--screenshot", "two.png"}).status, 0);
  write("screen.script", "type 1\nexpect-screen two.png\n");
  ASSERT_EQ(plenvik({"test", "--results", "out", "screen.script"}).status, 1);
  EXPECT_EQ(read("out/screen.script/expected.png"), read("two.png"));
  const host::Image lcd = image("out/screen.script/lcd.png");
  const host::Image diff = image("out/screen.script/diff.png");
  const host::Image two = image("two.png");
  // Checked before the loop, which uses one index for the pictures.
  ASSERT_EQ(diff.rgb.size(), lcd.rgb.size());
  std::size_t red = 0, differing = 0;
  for (std::size_t i = 0; i + 2 < lcd.rgb.size(); i += 3) {
    differing += !std::equal(&lcd.rgb[i], &lcd.rgb[i] + 3, &two.rgb[i]);
    red += diff.rgb[i] == 255 && diff.rgb[i + 1] == 0 && diff.rgb[i + 2] == 0;
  }
  EXPECT_GT(differing, 0u);
  // Compares the number of pure red pixels in the diff with the number of pixels that differ, not
  // their places. The check above it rules out that both are zero.
  EXPECT_EQ(red, differing);
  EXPECT_FALSE(exists("out/screen.script/expected.diff.png"));
  // --no-results writes nothing.
  fs::remove_all(folder_ + "/out");
  EXPECT_EQ(plenvik({"test", "--no-results", "screen.script"}).status, 1);
  // The earlier run wrote to "out", so the default folder could only come from the run with
  // --no-results.
  EXPECT_FALSE(exists("plenvik-results"));
}

TEST_F(Suite, TheHtmlReportKeepsTheLastStepsOfALongFailureAndEachPictureOnce) {
  std::string script;
  for (int i = 0; i < 125; ++i) script += "tap right\ntap left\n";
  write("long.script", script + "expect-text \"1\"\n");
  ASSERT_EQ(plenvik({"test", "--no-results", "--report", "html", "r.html", "long.script"}).status, 1);
  const std::string html = read("r.html");
  auto count = [&html](const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = html.find(what); at != std::string::npos; at = html.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_NE(html.find(">51 earlier steps not shown<"), std::string::npos);
  EXPECT_EQ(count("<span class=\"step "), 200u);
  // The highlight on "6" or on "5": two pictures for the 200 steps.
  EXPECT_EQ(count("{background-image:url(data:image/png;base64,"), 2u);
  EXPECT_NE(html.find("the LCD after line 251\""), std::string::npos);
  EXPECT_EQ(html.find("the LCD after line 51\""), std::string::npos);
}

TEST_F(Suite, UpdateAcceptsWhatTheRunFoundAndChangesNothingElse) {
  // Shows 5, while the script's LCD shows 42*2 = 84 when it gets to this reference, so the picture
  // is out of date.
  ASSERT_EQ(plenvik({"--headless", "--type", "5", "--screenshot", "stale.png"}).status, 0);
  // Each line ends in a carriage return, and the loop below adds the newline: the update has to
  // keep such line endings as well as the comments.
  const std::vector<std::string> original = {
      "# accepted values\r",
      "type 6*7=\r",
      "expect-text \"41\"   # the answer\r",
      "type *2=\r",
      "expect-hash 0x0000000000000001 # was\r",
      "expect-screen stale.png\r",
      "expect-screen new.png\r",
      "expect-error 0\r",
  };
  std::string text;
  for (const std::string& line : original) text += line + "\n";
  write("u/u.script", text);
  const std::string stale = read("stale.png");

  // Nothing changes without --update: the missing reference makes the script bad.
  const test::Run refused = plenvik({"test", "u"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.out.find("bad u/u.script:7: expect-screen: cannot read reference 'new.png'"),
            std::string::npos) << refused.out;
  EXPECT_EQ(read("u/u.script"), text);
  EXPECT_EQ(read("stale.png"), stale);

  const test::Run updated = plenvik({"test", "--update", "u"});
  EXPECT_EQ(updated.status, 0) << updated.out << updated.err;
  // The text, the hash, the stale picture and the new picture.
  EXPECT_NE(updated.out.find("updated u/u.script: 4 values accepted"), std::string::npos)
      << updated.out;
  EXPECT_NE(updated.out.find("u/u.script:3: expect-text \"41\"   # the answer  ->  expect-text "
                             "\"42\"   # the answer"),
            std::string::npos) << updated.out;
  EXPECT_NE(updated.out.find("new.png: created from the LCD at u/u.script:7 (expect-screen)"),
            std::string::npos) << updated.out;
  const std::vector<std::string> now = test::lines(read("u/u.script"));
  ASSERT_EQ(now.size(), original.size());
  for (std::size_t i = 0; i < now.size(); ++i) {
    if (i == 2) {
      EXPECT_EQ(now[i], "expect-text \"42\"   # the answer\r");
    } else if (i == 4) {
      // The hash itself is not fixed here, only its form of 16 hex digits and the rest of the
      // line; the run without --update at the end shows that the value is right.
      EXPECT_TRUE(std::regex_match(now[i], std::regex("expect-hash 0x[0-9a-f]{16} # was\r")))
          << now[i];
    } else {
      EXPECT_EQ(now[i], original[i]) << i;
    }
  }
  EXPECT_EQ(read("new.png"), read("stale.png"));  // both the LCD after 84
  EXPECT_FALSE(exists("stale.diff.png"));
  const test::Run again = plenvik({"test", "u"});
  EXPECT_EQ(again.status, 0) << again.out;
  EXPECT_EQ(test::lines(again.out).back(), "1 passed, 0 failed");
}

TEST_F(Suite, ShardsSplitTheSuiteTheSameWayWhateverTheArgumentsOrder) {
  std::vector<std::string> files;
  for (int i = 1; i <= 7; ++i) {
    files.push_back("many/s" + std::to_string(i) + ".script");
    write(files.back(), "expect-error 0\n");
  }
  // Takes the arguments by value because it puts the command in front. A result line reads "passed
  // NAME (...", so the name runs from the seventh character to the next space; the closing line
  // starts with a number and is passed over.
  auto passed = [this](std::vector<std::string> args) {
    args.insert(args.begin(), "test");
    const test::Run run = plenvik(args);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> names;
    for (const std::string& line : test::lines(run.out)) {
      if (line.rfind("passed ", 0) == 0) names.push_back(line.substr(7, line.find(' ', 7) - 7));
    }
    return names;
  };
  std::multiset<std::string> seen;
  std::vector<std::vector<std::string>> shards;
  for (const char* shard : {"1/3", "2/3", "3/3"}) {
    shards.push_back(passed({"--shard", shard, "many"}));
    // Seven scripts in three shards leave at least 7/3 = 2 for each.
    EXPECT_GE(shards.back().size(), 2u) << shard;
    seen.insert(shards.back().begin(), shards.back().end());
  }
  EXPECT_EQ(seen, std::multiset<std::string>(files.begin(), files.end()));
  std::vector<std::string> reversed(files.rbegin(), files.rend());
  reversed.insert(reversed.begin(), {"--shard", "2/3"});
  // Compares vectors, so the shard must hold the same scripts and also report them in the same
  // order.
  EXPECT_EQ(passed(reversed), shards[1]);
  // A shard number below one or above the count, a missing count, words for numbers, and a count
  // of zero.
  for (const char* bad : {"0/3", "4/3", "3", "a/b", "1/0"}) {
    const test::Run run = plenvik({"test", "--shard", bad, "many"});
    EXPECT_EQ(run.status, 2) << bad;
    EXPECT_NE(run.err.find("--shard"), std::string::npos) << run.err;
  }
}

TEST_F(Suite, AFolderWithoutScriptsOrAPathThatIsNotThereIsBadUsage) {
  fs::create_directories(folder_ + "/empty/sub");
  // A file in a subfolder, so the folder is not empty and still has nothing to run.
  write("empty/sub/notes.txt", "not a script\n");
  const test::Run empty = plenvik({"test", "empty"});
  EXPECT_EQ(empty.status, 2);
  EXPECT_EQ(empty.out, "");
  EXPECT_EQ(empty.err, "plenvik: empty: no *.script in this folder\n");
  const test::Run missing = plenvik({"test", "nowhere"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "plenvik: nowhere: no such file or folder\n");
  const test::Run nothing = plenvik({"test"});
  EXPECT_EQ(nothing.status, 2);
  EXPECT_NE(nothing.err.find("PATH"), std::string::npos) << nothing.err;
}

TEST_F(Suite, TheJunitReportHasASuiteAScriptAndACaseAnExpectation) {
  write_mixed_suite();
  ASSERT_EQ(plenvik({"test", "--report", "junit", "j.xml", "suite"}).status, 2);
  const std::string xml = read("j.xml");
  auto count = [&xml](const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = xml.find(what); at != std::string::npos; at = xml.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("<testsuite "), 3u);
  EXPECT_EQ(count("<testcase "), 5u);  // bad 1, fail 3, pass 1
  // The error is the bad script, and the skipped case is the expectation after the failure in
  // fail.script.
  EXPECT_NE(xml.find("<testsuites name=\"plenvik\" tests=\"5\" failures=\"1\" errors=\"1\" skipped=\"1\""),
            std::string::npos) << xml;
  // An expectation that was never reached still gets its case, with no time spent.
  EXPECT_NE(xml.find("name=\"suite/fail.script:5: expect-error 0\" time=\"0.000\">\n"
                     "      <skipped"),
            std::string::npos) << xml;
  // The quotes of the message have to be escaped, since it stands inside a quoted attribute.
  EXPECT_NE(xml.find("<failure message=\"expect-text: expected &quot;7&quot;, found &quot;6&quot;\""),
            std::string::npos) << xml;
}

TEST_F(Suite, CoverageNamesTheKeysThatNeverActedInAState) {
  // Turns the LCD off, taps up while it is off, turns it on again, runs into a division by zero
  // and clears the error. The states passed are therefore typing, LCD off and error shown, but
  // never a result.
  write("cov.script", "tap lcd\ntap up\ntap lcd\ntype 7/0=\ntap clear\n");
  const test::Run run = plenvik({"test", "--coverage", "cov.script"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string line = test::lines(run.out).back();
  ASSERT_EQ(line.rfind("coverage: ", 0), 0u) << line;
  // The line lists the pairs that never acted, so one that did must be missing from it. Select
  // counts as acted because typing a character selects it.
  for (const char* acted : {"up in LCD off", "lcd in LCD off", "clear in error shown",
                            "select in typing", "lcd in typing"}) {
    EXPECT_EQ(line.find(acted), std::string::npos) << acted << " in " << line;
  }
  for (const char* never : {"clear in LCD off", "delete in error shown", "up in result shown"}) {
    EXPECT_NE(line.find(never), std::string::npos) << never << " in " << line;
  }
  // Names are separated by commas, so there is one more name than there are commas.
  const std::size_t listed = std::count(line.begin(), line.end(), ',') + 1;
  std::size_t acted = 0;
  ASSERT_EQ(std::sscanf(line.c_str(), "coverage: %zu of 40", &acted), 1);
  // Each of the 40 pairs is either counted as acted or listed, never both and never neither.
  EXPECT_EQ(acted + listed, 40u);
}

}  // namespace
