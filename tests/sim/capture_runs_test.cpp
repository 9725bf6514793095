// Whole runs of the built `plenvik` with --animation and --show: the frames against the
// screenshots of the same moments, the same bytes twice, files that cannot be written,
// and the terminal drawing in colour or as plain text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/image.h"
#include "host/png.h"
#include "sim/capture/capture.h"
#include "tests/common/webp_frames.h"
#include "tests/sim/folder_runs.h"
#include "tests/sim/run_plenvik.h"

namespace {

using ::testing::HasSubstr;

class CaptureRuns : public test::FolderRuns<> {
 protected:
  std::vector<std::uint8_t> bytes(const std::string& name) const {
    const std::string text = test::read_file(path(name));
    return std::vector<std::uint8_t>(text.begin(), text.end());
  }
  std::vector<std::string> listing() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(CaptureRuns, EachFrameIsTheScreenshotOfItsMomentAndTheFileIsTheSameEveryTime) {
  // Each line draws once and differs from the one before; a screenshot follows each.
  const std::string script =
      "screenshot s0.png\n"
      "tap right\nscreenshot s1.png\n"
      "tap select\nscreenshot s2.png\n"
      "tap lcd\nscreenshot s3.png\n"
      "tap lcd\nscreenshot s4.png\n"
      "type +4=\nscreenshot s5.png\n";
  test::write_file(path("run.script"), script);
  const test::Run first = run({"--headless", "--events", "run.script", "--animation", "a.webp",
                               "--trace"});
  ASSERT_EQ(first.status, 0) << first.err;
  test::DecodedAnimation animation;
  std::string why;
  ASSERT_TRUE(test::decode_animation(bytes("a.webp"), &animation, &why)) << why;
  // The start's dark LCD, the background switched on to, the start-up screen, then the
  // main screen of s0; the typed "+4=" walks the highlight, so s5 is the last frame.
  ASSERT_GE(animation.frames.size(), 8u + 3u);
  const std::size_t at[] = {3, 4, 5, 6, 7, animation.frames.size() - 1};
  for (int k = 0; k < 6; ++k) {
    host::Image shot;
    ASSERT_TRUE(host::read_png(path("s" + std::to_string(k) + ".png"), &shot, &why)) << why;
    EXPECT_TRUE(animation.frames[at[k]].image == shot) << "frame " << at[k] << " is not s" << k;
  }
  // As many frames as display updates and LCD switches (the start's and two taps'),
  // since no two pictures in a row are alike here.
  const std::string last = test::lines(first.out).back();
  const std::size_t updates = std::stoul(last.substr(last.find("\"updates\":") + 10));
  EXPECT_EQ(animation.frames.size(), updates + 1 + 2);
  // The first frame is the start's first update, shown no longer than the least time: no
  // picture from before the start is held in front of it.
  EXPECT_EQ(animation.frames[0].duration_ms, sim::kMinFrameMs);

  const test::Run second = run({"--headless", "--events", "run.script", "--animation", "b.webp"});
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(bytes("a.webp"), bytes("b.webp"));
  // '-' is standard output, with nothing else on it: what the script prints goes to
  // standard error then.
  test::write_file(path("run.script"), script + "hash\nshow\n");
  const test::Run piped = run({"--headless", "--events", "run.script", "--animation", "-"});
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_TRUE(std::vector<std::uint8_t>(piped.out.begin(), piped.out.end()) == bytes("a.webp"));
  EXPECT_THAT(piped.err, HasSubstr("0x"));
  EXPECT_THAT(piped.err, HasSubstr("expression: \"10\""));
}

TEST_F(CaptureRuns, AFileThatCannotBeWrittenIsOneLineAndLeavesNothing) {
  struct Case {
    std::string target;
    int status;
    std::string says;
  };
  std::filesystem::create_directory(path("folder"));
  const Case cases[] = {
      {path("missing/a.webp"), 2, "no folder"},
      {path("folder"), 2, "is a folder"},
      {"/dev/full", 3, "No space left on device"},
  };
  for (const Case& c : cases) {
    const test::Run r = run({"--headless", "--type", "1+1=", "--animation", c.target});
    EXPECT_EQ(r.status, c.status) << c.target << ": " << r.err;
    EXPECT_EQ(test::lines(r.err).size(), 1u) << r.err;
    EXPECT_THAT(r.err, HasSubstr("--animation: ")) << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.says)) << r.err;
  }
  EXPECT_EQ(listing(), std::vector<std::string>{"folder"});
  EXPECT_TRUE(std::filesystem::is_empty(path("folder")));
}

TEST_F(CaptureRuns, ADiskThatFillsUpLeavesNoPartialFile) {
  // A file size limit makes the write fail as a full disk would, once past 8 KB.
  const std::string binary = test::binary_dir() + "/plenvik";
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {8192, 8192};
    setrlimit(RLIMIT_FSIZE, &limit);
    if (chdir(folder_.c_str()) != 0) _exit(126);
    const int err = ::open("err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    execl(binary.c_str(), binary.c_str(), "--headless", "--type", "1+2*3-4*5=", "--animation",
          "full.webp", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  const std::string err = test::read_file(path("err"));
  EXPECT_EQ(test::lines(err).size(), 1u) << err;
  EXPECT_THAT(err, HasSubstr("--animation: cannot write"));
  EXPECT_EQ(listing(), std::vector<std::string>{"err"}) << "no animation, no temporary file";
}

TEST_F(CaptureRuns, ShowIsPlainTextUnlessColorIsAskedFor) {
  const test::Run plain = run({"--headless", "--type", "6*7=", "--show"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out, "expression: \"42\"\nhighlighted: =\nLEDs: off, off, off, off\n\n");

  setenv("COLUMNS", "72", 1);
  setenv("NO_COLOR", "1", 1);
  const test::Run color = run({"--headless", "--type", "6*7=", "--show", "--color", "always"});
  const test::Run auto_color = run({"--headless", "--type", "6*7=", "--show"});
  unsetenv("NO_COLOR");
  unsetenv("COLUMNS");
  ASSERT_EQ(color.status, 0) << color.err;
  // 72 columns: 4 x 4 pixels a half block, 27 rows of them, then the LEDs.
  const std::vector<std::string> lines = test::lines(color.out);
  ASSERT_EQ(lines.size(), 28u);
  EXPECT_THAT(lines[0], HasSubstr("\x1b[38;2;"));
  EXPECT_THAT(lines[27], HasSubstr("LEDs"));
  EXPECT_EQ(auto_color.out, plain.out) << "NO_COLOR turns auto off";
}

TEST_F(CaptureRuns, TheShowCommandDrawsWhereTheScriptStands) {
  const test::Run script = run({"--headless", "--events", "-"}, "type 6*7=\nshow\ntap lcd\nshow\n");
  ASSERT_EQ(script.status, 0) << script.err;
  EXPECT_EQ(script.out,
            "expression: \"42\"\nhighlighted: =\nLEDs: off, off, off, off\n\n"
            "LCD: off\nexpression: \"42\"\nhighlighted: =\nLEDs: off, off, off, off\n\n");
  // The protocol keeps one reply a line: the drawing goes to standard error.
  const test::Run control = run({"--control"}, "type 2*3=\nshow\nhash\n");
  ASSERT_EQ(control.status, 0) << control.err;
  const std::vector<std::string> replies = test::lines(control.out);
  ASSERT_EQ(replies.size(), 3u) << control.out;
  EXPECT_EQ(replies[1], "ok");
  EXPECT_EQ(control.err, "expression: \"6\"\nhighlighted: =\nLEDs: off, off, off, off\n\n");
}

TEST_F(CaptureRuns, AnimationOptionsThatMakeNoSenseAreRefused) {
  const std::vector<std::vector<std::string>> refused = {
      {"--headless", "--animation-zoom", "2"},
      {"--headless", "--animation-keys"},
      {"--headless", "--animation", "a.webp", "--animation-zoom", "9"},
      {"--gremlins", "10", "--animation", "a.webp"},
      {"--gremlins", "10", "--show"},
      {"--headless", "--show", "--color", "sometimes"},
      {"--headless", "--show", "--screenshot", "-"},
      {"--headless", "--animation", "-", "--trace"},
      {"--control", "--animation", "-"},
      {"--headless", "--animation", "-", "--screenshot", "-"},
  };
  for (const auto& args : refused) {
    const test::Run r = run(args);
    EXPECT_EQ(r.status, 2) << args[1] << " " << args.back() << ": " << r.err;
    EXPECT_EQ(test::lines(r.err).size(), 1u) << r.err;
  }
  EXPECT_TRUE(listing().empty());
}

}  // namespace
