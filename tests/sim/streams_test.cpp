// The built `plenvik` on streams that misbehave: standard input closed, a folder, endless
// or never ending, standard output whose reader has gone, and one read during the run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/sim/folder_runs.h"
#include "tests/sim/run_plenvik.h"

namespace {

using namespace std::chrono_literals;

// `plenvik ARGS...` with the given standard input and output (-1: closed), standard error
// in a file, and SIGPIPE ignored when `ignore_sigpipe`, as a parent may leave it.
struct Spawned {
  pid_t pid = -1;
  std::string err_path;

  Spawned(const std::vector<std::string>& args, int in, int out, const std::string& err_path,
          bool ignore_sigpipe)
      : err_path(err_path) {
    const std::string binary = test::binary_dir() + "/plenvik";
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid = ::fork();
    if (pid == 0) {
      const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (err < 0) ::_exit(126);
      ::dup2(err, 2);
      if (in < 0) {
        ::close(0);
      } else {
        ::dup2(in, 0);
      }
      if (out >= 0) ::dup2(out, 1);
      for (int fd = 3; fd < 64; ++fd) ::close(fd);
      ::signal(SIGPIPE, ignore_sigpipe ? SIG_IGN : SIG_DFL);
      ::unsetenv("DISPLAY");
      ::unsetenv("WAYLAND_DISPLAY");
      ::execv(binary.c_str(), argv.data());
      ::_exit(127);
    }
  }
  // The exit status (-1 for a signal), or nullopt when it has not ended after `guard`
  // (only a hang takes that long); it is then killed.
  std::optional<int> wait(std::chrono::seconds guard) {
    const auto deadline = std::chrono::steady_clock::now() + guard;
    for (;;) {
      int raw = 0;
      if (::waitpid(pid, &raw, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &raw, 0);
        pid = -1;
        return std::nullopt;
      }
      std::this_thread::sleep_for(10ms);
    }
  }
  ~Spawned() {
    if (pid > 0) wait(0s);
  }
};

class Streams : public test::FolderRuns<> {
 protected:
  static void SetUpTestSuite() { ::signal(SIGPIPE, SIG_IGN); }
};

// A client that stops reading (head -1) ends the session at the next reply, even when
// SIGPIPE is ignored; standard input stays open, so waiting for its end would hang.
TEST_F(Streams, ControlEndsWhenAReplyCannotBeWritten) {
  int in[2], out[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  Spawned plenvik({"--control"}, in[0], out[1], path("err"), true);
  ::close(in[0]);
  ::close(out[1]);
  ASSERT_EQ(::write(in[1], "tap select\n", 11), 11);
  char reply[3] = {};
  ASSERT_EQ(::read(out[0], reply, 3), 3);
  EXPECT_EQ(std::string(reply, 3), "ok\n");
  ::close(out[0]);
  ASSERT_EQ(::write(in[1], "tap select\n", 11), 11);
  const std::optional<int> status = plenvik.wait(60s);
  ::close(in[1]);
  ASSERT_TRUE(status.has_value()) << "the session went on after its reader had gone";
  EXPECT_EQ(*status, 3);
  const std::vector<std::string> lines = test::lines(test::read_file(path("err")));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("plenvik: output lost: cannot write standard output", 0), 0u)
      << lines[0];
}

// What a script prints is written out at once, not when the run ends: a program reading
// the output sees a hash line while the run goes on. The run's next command writes a
// screenshot into a FIFO that holds less than the PNG, so that the run waits there until
// the test reads it: once its first bytes are there, the line must be in the output file.
TEST_F(Streams, APrintedLineIsWrittenOutBeforeTheNextCommandRuns) {
  const std::string fifo = path("shot.png");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  test::write_file(path("s.txt"), "hash\nscreenshot " + fifo + "\nhash\n");
  // Opened without waiting, so that the run's open for writing finds a reader at once.
  const int shot = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(shot, 0);
  const int held = ::fcntl(shot, F_SETPIPE_SZ, 4096);
  ASSERT_GT(held, 0);
  const int out = ::open(path("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(out, 0);
  Spawned plenvik({"--headless", "--events", path("s.txt")}, -1, out, path("err"), false);
  ::close(out);
  struct pollfd ready = {shot, POLLIN, 0};
  // Generous, against a hang only: poll returns as soon as the first bytes are there.
  ASSERT_EQ(::poll(&ready, 1, 60000), 1) << test::read_file(path("err"));
  const std::string printed = test::read_file(path("out"));
  std::string png;
  ::fcntl(shot, F_SETFL, 0);
  char buffer[4096];
  for (ssize_t got; (got = ::read(shot, buffer, sizeof buffer)) > 0;) png.append(buffer, got);
  ::close(shot);
  const std::optional<int> status = plenvik.wait(60s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0) << test::read_file(path("err"));
  const std::vector<std::string> lines = test::lines(test::read_file(path("out")));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(printed, lines[0] + "\n") << "the first hash was not written out before the screenshot";
  EXPECT_EQ(png.substr(0, 4), "\x89PNG");
  EXPECT_GT(png.size(), static_cast<std::size_t>(held)) << "the run did not wait in its screenshot";
}

struct InputCase {
  const char* name;
  std::vector<std::string> args;
  bool folder;  // standard input a folder, else closed
  const char* message;
};

void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

class StandardInput : public test::FolderRuns<::testing::TestWithParam<InputCase>> {};

TEST_P(StandardInput, ThatGivesNoLinesIsSaidWithStatus2) {
  const InputCase& c = GetParam();
  const int in = c.folder ? ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY) : -1;
  if (c.folder) {
    ASSERT_GE(in, 0);
  }
  Spawned plenvik(c.args, in, -1, path("err"), false);
  if (in >= 0) ::close(in);
  EXPECT_EQ(plenvik.wait(60s), std::optional<int>(2));
  EXPECT_EQ(test::read_file(path("err")), std::string("plenvik: ") + c.message + "\n");
}

const InputCase kInputs[] = {
    {"control_folder", {"--control"}, true, "--control: standard input is a folder"},
    {"control_closed", {"--control"}, false, "--control: standard input is closed"},
    {"events_folder", {"--headless", "--events", "-"}, true, "-: standard input is a folder"},
    {"events_closed", {"--headless", "--events", "-"}, false, "-: standard input is closed"},
};

INSTANTIATE_TEST_SUITE_P(Kinds, StandardInput, ::testing::ValuesIn(kInputs),
                         [](const auto& info) { return std::string(info.param.name); });

// Standard input that never ends is held up to its limit, then refused; the writer is
// told by EPIPE that nobody reads any more.
TEST_F(Streams, AnEndlessScriptOnStandardInputIsRefusedAtItsLimit) {
  int in[2];
  ASSERT_EQ(::pipe(in), 0);
  Spawned plenvik({"--headless", "--events", "-"}, in[0], -1, path("err"), false);
  ::close(in[0]);
  std::thread writer([fd = in[1]] {
    std::string lines;
    for (int i = 0; i < 6000; ++i) lines += "tap select\n";
    while (::write(fd, lines.data(), lines.size()) > 0) {
    }
    ::close(fd);
  });
  const std::optional<int> status = plenvik.wait(120s);
  writer.join();
  EXPECT_EQ(status, std::optional<int>(2));
  EXPECT_EQ(test::read_file(path("err")),
            "plenvik: -: more than 64 MiB from a stream; give a longer script as a file\n");
}

// A device that never ends holds no end of line: refused at its first read.
TEST_F(Streams, AnEndlessDeviceIsABadScriptAtItsFirstByte) {
  Spawned plenvik({"--headless", "--events", "/dev/zero"}, -1, -1, path("err"), false);
  EXPECT_EQ(plenvik.wait(60s), std::optional<int>(2));
  EXPECT_EQ(test::read_file(path("err")),
            "plenvik: /dev/zero:1: line longer than 4096 bytes\n");
}

}  // namespace
