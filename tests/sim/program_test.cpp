// The program as installed and as a filter: a copy without its window's module, and a
// standard output whose reader has gone.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/sim/folder_runs.h"
#include "tests/sim/run_plenvik.h"
#include "tests/sim/share_link.h"

namespace {

namespace fs = std::filesystem;
using ::testing::StartsWith;

using Program = test::FolderRuns<>;

// The program copied into FOLDER/bin, as `make install` lays it out, with no module.
std::string copy_without_module(const std::string& folder) {
  const fs::path bin = fs::canonical(folder) / "bin";
  fs::create_directories(bin);
  fs::copy_file(test::binary_dir() + "/plenvik", bin / "plenvik");
  return (bin / "plenvik").string();
}

TEST_F(Program, AMissingWindowModuleIsNamedWithWhereItWasLookedFor) {
  const std::string binary = copy_without_module(folder_);
  const std::string root = fs::canonical(folder_).string();
  test::write_file(path("s.txt"), "tap exit\n");
  test::RunOptions options;
  options.cwd = folder_;
  options.binary = binary;
  options.environment = {"DISPLAY=:97"};  // a display is named: it is the module that lacks
  const std::string missing = "plenvik: the window's module is missing: looked for " + root +
                              "/bin/plenvik-window.so and " + root +
                              "/lib/plenvik/plenvik-window.so\n";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"--events", "s.txt"}, {"--zoom", "1"}}) {
    const test::Run r = test::run_plenvik(args, options);
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(r.err, missing);
    EXPECT_EQ(r.out, "") << "no demo in place of the window";
  }
  // Headless runs never need it.
  const test::Run headless = test::run_plenvik({"--headless", "--type", "6*7="}, options);
  EXPECT_EQ(headless.status, 0) << headless.err;
  EXPECT_EQ(headless.out, "42\n");

  test::write_file(root + "/bin/plenvik-window.so", "not a shared object\n");
  const test::Run broken = test::run_plenvik({}, options);
  EXPECT_EQ(broken.status, 3) << broken.err;
  EXPECT_THAT(broken.err, StartsWith("plenvik: cannot load the window's module " + root +
                                     "/bin/plenvik-window.so: "));
  EXPECT_EQ(test::lines(broken.err).size(), 1u) << broken.err;
}

// The demo's last line gives a command that plays all of it again, to the same screen.
TEST_F(Program, TheDemosHintReplaysEveryStepOfIt) {
  const test::Run demo = run({});
  ASSERT_EQ(demo.status, 0) << demo.err;
  const std::vector<std::string> notes = test::lines(demo.err);
  ASSERT_EQ(notes.size(), 2u) << demo.err;
  const std::string marker = "; every event: ";
  const std::size_t at = notes[1].find(marker);
  ASSERT_NE(at, std::string::npos) << notes[1];
  std::string command = notes[1].substr(at + marker.size());
  // Only the steps, not the script's comment: the replay reads like what it plays.
  EXPECT_EQ(command,
            "printf '%s\\n' 'type 12.5*4=' 'type -8=' 'tap clear' 'type 1+2*3-4*5=' 'type /3='"
            " | plenvik --headless --events - --trace");
  const std::string program = "| plenvik ";
  const std::size_t call = command.find(program);
  ASSERT_NE(call, std::string::npos) << command;
  command.replace(call, program.size(), "| '" + test::binary_dir() + "/plenvik' ");
  int raw = std::system(("cd '" + folder_ + "' && " + command +
                         " --screenshot replay.png > trace.txt 2> err.txt").c_str());
  ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << command << "\n"
                                                       << test::read_file(path("err.txt"));
  EXPECT_EQ(test::read_file(path("replay.png")), test::read_file(path("plenvik-demo.png")))
      << command;
  // Each of the five steps' selects is in the trace, the clear among them.
  const std::string trace = test::read_file(path("trace.txt"));
  EXPECT_NE(trace.find("\"text\":\"50\""), std::string::npos) << command;
  EXPECT_NE(trace.find("\"text\":\"42\""), std::string::npos) << command;
  EXPECT_NE(trace.find("\"text\":\"-4.3333333\""), std::string::npos) << command;
}

// The README's worked example is the example file's first lines, and the failure it
// promises is the one the changed file gives.
TEST_F(Program, TheReadmesWorkedExampleIsTheExampleFile) {
  const std::string readme = test::read_file(test::source_dir() + "/README.md");
  const std::string intro = "The first ten lines of `examples/basics.script`:\n\n";
  const std::size_t at = readme.find(intro);
  ASSERT_NE(at, std::string::npos);
  std::string shown;
  std::istringstream lines(readme.substr(at + intro.size()));
  for (std::string line; std::getline(lines, line) && (line.empty() || line.rfind("    ", 0) == 0);) {
    shown += (line.empty() ? "" : line.substr(4)) + "\n";
  }
  while (shown.size() > 1 && shown.compare(shown.size() - 2, 2, "\n\n") == 0) shown.pop_back();
  const std::string file = test::read_file(test::source_dir() + "/examples/basics.script");
  std::string first_ten;
  std::istringstream file_lines(file);
  std::string line;
  for (int i = 0; i < 10 && std::getline(file_lines, line); ++i) first_ten += line + "\n";
  EXPECT_EQ(shown, first_ten);

  const std::string change = "Change\nline 10 to `expect-text \"-25\"`";
  ASSERT_NE(readme.find(change), std::string::npos);
  std::string changed = file;
  const std::size_t ten = first_ten.rfind("expect-text \"-26\"");
  ASSERT_NE(ten, std::string::npos) << "line 10 expects -26";
  changed.replace(ten, 18, "expect-text \"-25\"");
  std::filesystem::create_directories(path("examples"));
  test::write_file(path("examples/basics.script"), changed);
  const test::Run r = run({"--headless", "--events", "examples/basics.script"});
  EXPECT_EQ(r.status, 1);
  ASSERT_FALSE(r.err.empty());
  EXPECT_NE(readme.find("    " + r.err), std::string::npos) << r.err;
}

// --type skips the spaces people write between the keys.
TEST_F(Program, TypeSkipsSpaces) {
  const test::Run spaced = run({"--headless", "--type", " 6 * 7 = ", "--trace"});
  const test::Run tight = run({"--headless", "--type", "6*7=", "--trace"});
  EXPECT_EQ(spaced.status, 0) << spaced.err;
  EXPECT_EQ(spaced.out, tight.out);
  EXPECT_EQ(run({"--headless", "--type", "6 * 7 ="}).out, "42\n");
  const test::Run blank = run({"--headless", "--type", "   "});
  EXPECT_EQ(blank.status, 2);
  EXPECT_EQ(blank.err, "plenvik: --type: nothing to type\n");
}

// A link of the page plays its script as --events plays the file, output and status
// alike, its messages naming the link's lines.
TEST_F(Program, ALinkPlaysItsScriptAsTheFileWouldBe) {
  const std::string script = "type 1+2*3-4*5=\nexpect-text \"-13\"\nhash\nstate\n";
  test::write_file(path("shared.script"), script);
  const test::Run file = run({"--headless", "--events", path("shared.script"), "--trace"});
  ASSERT_EQ(file.status, 0) << file.err;
  const test::Run link = run({"--headless", "--trace", "--link",
                              "http://localhost:8000/?clock=virtual#" + test::link_fields(script) +
                                  "&play=1&speed=2"});
  EXPECT_EQ(link.status, 0) << link.err;
  EXPECT_EQ(link.out, file.out);
  const test::Run failed = run({"--link", test::link_fields("type 6*7=\n\nexpect-text 41\n")});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err, "plenvik: link:3: expect-text: expected \"41\", found \"42\"\n");
}

struct PipedRun {
  bool signalled = false;  // ended by a signal
  int code = -1;           // the signal, or the exit status
  std::string err;
};

// Runs plenvik with standard output a pipe that nobody reads any more; SIGPIPE ignored
// or left at its default as the caller had it.
PipedRun run_into_closed_pipe(const std::vector<std::string>& args, const std::string& input,
                              bool ignore_sigpipe, const std::string& folder) {
  test::write_file(folder + "/in", input);
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  const std::string binary = test::binary_dir() + "/plenvik";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    const int in = ::open((folder + "/in").c_str(), O_RDONLY);
    const int err = ::open((folder + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || err < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(fds[1], 1);
    ::dup2(err, 2);
    ::signal(SIGPIPE, ignore_sigpipe ? SIG_IGN : SIG_DFL);
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  }
  // Both ends closed here: the child's first write finds no reader.
  ::close(fds[0]);
  ::close(fds[1]);
  int raw = 0;
  PipedRun run;
  if (::waitpid(child, &raw, 0) == child) {
    run.signalled = WIFSIGNALED(raw);
    run.code = run.signalled ? WTERMSIG(raw) : WEXITSTATUS(raw);
  }
  run.err = test::read_file(folder + "/err");
  return run;
}

// As filters do, a closed pipe ends the program quietly; where SIGPIPE is ignored the
// failed write is lost output, status 3 with one line.
TEST_F(Program, AClosedPipeEndsTheRunQuietly) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
  };
  const Case cases[] = {
      {{"--headless", "--type", "6*7=", "--trace"}, ""},
      {{"--headless", "--type", "6*7="}, ""},
      {{"--control"}, "type 6*7=\nstate\n"},
      {{"--headless", "--events", "-"}, "type 6*7=\nstate\nhash\n"},
  };
  for (const Case& c : cases) {
    const PipedRun quiet = run_into_closed_pipe(c.args, c.input, false, folder_);
    EXPECT_TRUE(quiet.signalled && quiet.code == SIGPIPE)
        << c.args[0] << ": " << (quiet.signalled ? "signal " : "status ") << quiet.code;
    EXPECT_EQ(quiet.err, "") << c.args[0];
  }
  const PipedRun ignored =
      run_into_closed_pipe({"--headless", "--type", "6*7=", "--trace"}, "", true, folder_);
  EXPECT_FALSE(ignored.signalled);
  EXPECT_EQ(ignored.code, 3);
  EXPECT_EQ(ignored.err, "plenvik: output lost: cannot write standard output\n");
}

}  // namespace
