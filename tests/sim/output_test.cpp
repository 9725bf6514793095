// Where the built `plenvik` puts its output: files at any kind of path, lost standard
// output or error, the screenshot on standard output.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/image.h"
#include "host/png.h"
#include "tests/sim/run_plenvik.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
namespace fs = std::filesystem;

// Checks where the program's output ends up and what it refuses to write over. A test gets a fresh
// temporary folder, fills it with scripts, links, a FIFO or a socket, and calls run(), which
// starts the program inside that folder; path() then leads the test to the same files to see what
// became of them. Status 0 means the output was taken, 2 that the run was refused before it began,
// and 3 that a standard stream was lost.
class Output : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = test::temp_folder(); }
  void TearDown() override {
    if (socket_ >= 0) ::close(socket_);
    fs::remove_all(folder_);
  }

  // Takes the options by value so that cwd can be set here: bare names in args and scripts then
  // land in the test's folder, and a caller's own cwd is overridden.
  test::Run run(std::vector<std::string> args, test::RunOptions options = {}) {
    options.cwd = folder_;
    return test::run_plenvik(args, options);
  }
  std::string path(const std::string& name) const { return folder_ + "/" + name; }

  // Binding is what creates the socket file; nobody needs to listen on it. The descriptor is kept
  // for TearDown, and a second call in the same test would lose the first one.
  void make_socket(const std::string& name) {
    socket_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socket_, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string where = path(name);
    // Strictly less: copy() adds no terminating null, so the last byte has to stay one of the
    // zeros set above. Too long a folder path fails here instead of being cut short.
    ASSERT_LT(where.size(), sizeof address.sun_path);
    where.copy(address.sun_path, where.size());
    ASSERT_EQ(::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }

  // Searching backwards from position 0 can match only at the start. The signature alone is
  // compared, so a picture that is cut short passes; read_png is what decodes one.
  static bool is_png(const std::string& bytes) { return bytes.rfind("\x89PNG\r\n\x1a\n", 0) == 0; }

  std::string folder_;
  int socket_ = -1;
};

TEST_F(Output, AScreenshotIntoAFifoIsStreamedAndTheFifoStays) {
  ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
  // Open for reading first, without waiting, so a replaced FIFO reads as empty, not a hang.
  const int reader = ::open(path("pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  // The run is over before anything is read, so the whole picture has to fit in the pipe's buffer;
  // a bigger one would leave the program waiting in its write.
  const test::Run r = run({"--headless", "--type", "1=", "--screenshot", "pipe"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string bytes;
  char buffer[4096];
  for (ssize_t got; (got = ::read(reader, buffer, sizeof buffer)) > 0;) bytes.append(buffer, got);
  ::close(reader);
  EXPECT_TRUE(is_png(bytes)) << bytes.size() << " bytes";
  EXPECT_TRUE(fs::is_fifo(path("pipe")));
}

TEST_F(Output, AScreenshotThroughASymlinkWritesItsTarget) {
  fs::create_directory(path("pictures"));
  // The target is relative to the link's folder and does not exist yet, so the run has to follow a
  // dangling link and create the file behind it.
  fs::create_symlink("pictures/end.png", path("link.png"));
  const std::string script = "type 2=\nscreenshot link.png\n";
  test::write_file(path("s.script"), script);
  const test::Run r = run({"--headless", "--events", "s.script"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(path("link.png")));
  host::Image image;
  std::string why;
  EXPECT_TRUE(host::read_png(path("pictures/end.png"), &image, &why)) << why;
}

TEST_F(Output, WhatCannotTakeAFileIsRefusedBeforeTheRun) {
  fs::create_directory(path("folder"));
  make_socket("socket");
  test::write_file(path("to-socket.script"), "type 1\nscreenshot socket\n");
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--headless", "--screenshot", "folder"}, "--screenshot: 'folder' is a folder"},
      {{"--headless", "--screenshot", "socket"}, "--screenshot: 'socket' is a socket"},
      {{"--headless", "--events", "to-socket.script"},
       "to-socket.script:2: screenshot: 'socket' is a socket"},
  };
  for (const auto& c : cases) {
    const test::Run r = run(c.args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.out, "") << "nothing ran: " << c.message;
    EXPECT_EQ(test::lines(r.err).size(), 1u) << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.message));
  }
  EXPECT_TRUE(fs::is_empty(path("folder")));
  EXPECT_EQ(fs::status(path("socket")).type(), fs::file_type::socket);
}

// No output may replace the script, a reference it reads or another output of the run,
// whatever path leads to it (a symlink, a hard link, standard input); compared as files.
TEST_F(Output, AnOutputThatIsAnotherFileOfTheRunIsRefused) {
  const std::string script = "type 6*7=\nexpect-text \"42\"\n";
  test::write_file(path("me.s"), script);
  fs::create_symlink("me.s", path("link.s"));
  // A symlink can be resolved to me.s by its path, but a hard link is an equal second name, so it
  // takes a comparison of the files themselves, such as device and inode.
  fs::create_hard_link(path("me.s"), path("hard.s"));
  ASSERT_EQ(run({"--headless", "--type", "7", "--screenshot", "ref.png"}).status, 0);
  test::write_file(path("self.s"), "type 1\nscreenshot self.s\n");
  test::write_file(path("ref.diff.png"), "expect-screen ref.png\n");
  test::write_file(path("shot-then-ref.s"), "type 7\nscreenshot ref.png\nexpect-screen ref.png\n");
  test::write_file(path("shot-on-diff.s"), "type 8\nexpect-screen ref.png\nscreenshot ref.diff.png\n");
  test::write_file(path("ref-then-shot.s"), "type 7\nexpect-screen ref.png\nscreenshot ref.png\n");
  const std::vector<std::string> events = {"--headless", "--events", "me.s"};
  const auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> args = events;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {with({"--screenshot", "me.s"}), "--screenshot: 'me.s' is the script being run (--events me.s)"},
      {with({"--report", "junit", "me.s"}), "--report: 'me.s' is the script being run"},
      {with({"--animation", "me.s"}), "--animation: 'me.s' is the script being run"},
      {with({"--screenshot", "link.s"}), "--screenshot: 'link.s' is the script being run"},
      {with({"--screenshot", "hard.s"}), "--screenshot: 'hard.s' is the script being run"},
      {{"--headless", "--events", "-", "--screenshot", "me.s"},
       "--screenshot: 'me.s' is the script being run (--events -)"},
      {{"--headless", "--events", "self.s"}, "self.s:2: screenshot: 'self.s' is the script"},
      {{"--headless", "--events", "ref.diff.png"},
       "ref.diff.png:1: expect-screen: its diff 'ref.diff.png' is the script being run"},
      {{"--headless", "--events", "shot-then-ref.s"},
       "shot-then-ref.s:3: expect-screen: reference 'ref.png' is also written by "
       "shot-then-ref.s:2: screenshot"},
      {{"--headless", "--events", "ref-then-shot.s"},
       "ref-then-shot.s:3: screenshot: 'ref.png' is a reference the script reads "
       "(ref-then-shot.s:2)"},
      {{"--headless", "--events", "shot-on-diff.s"},
       "shot-on-diff.s:3: screenshot: 'ref.diff.png' is also written by shot-on-diff.s:2: "
       "expect-screen (its diff)"},
      {{"--headless", "--type", "1=", "--screenshot", "same.out", "--animation", "same.out"},
       "--animation: 'same.out' is also written by --screenshot"},
      {with({"--report", "junit", "same.out", "--screenshot", "same.out"}),
       "--screenshot: 'same.out' is also written by --report"},
  };
  for (const auto& c : cases) {
    test::RunOptions options;
    // Every row has at least three arguments, and where a row gives --events its value is the
    // third. For the dash, me.s is fed in, so the script and the output are one file although the
    // command line names it once.
    if (c.args[2] == "-") options.in_path = path("me.s");  // --events - < me.s
    const test::Run r = run(c.args, options);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(test::lines(r.err).size(), 1u) << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.message));
  }
  EXPECT_EQ(test::read_file(path("me.s")), script);
  EXPECT_EQ(test::read_file(path("self.s")), "type 1\nscreenshot self.s\n");
  EXPECT_EQ(test::read_file(path("ref.diff.png")), "expect-screen ref.png\n");
  // The refused run's report is the one file written: it says why the run was refused.
  EXPECT_THAT(test::read_file(path("same.out")), HasSubstr("is also written by --report"));

  // One file written by the script's screenshot lines, and devices, are no conflict.
  test::write_file(path("twice.s"), "type 1\nscreenshot a.png\ntype 2\nscreenshot a.png\n");
  EXPECT_EQ(run({"--headless", "--events", "twice.s"}).status, 0);
  const test::Run null = run({"--headless", "--type", "1=", "--screenshot", "/dev/null",
                              "--animation", "/dev/null"});
  EXPECT_EQ(null.status, 0) << null.err;
}

TEST_F(Output, ScreenshotDashIsStandardOutput) {
  const test::Run r = run({"--headless", "--type", "6*7=", "--screenshot", "-"});
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(is_png(r.out));
  test::write_file(path("out.png"), r.out);
  host::Image image;
  std::string why;
  ASSERT_TRUE(host::read_png(path("out.png"), &image, &why)) << why;
  EXPECT_EQ(image.width, 288);
  // A dash taken as a name would have left a file called - in the folder.
  EXPECT_FALSE(fs::exists(path("-")));
  // The picture would be mixed with the lines it shares standard output with.
  const test::Run mixed = run({"--headless", "--type", "1=", "--trace", "--screenshot", "-"});
  EXPECT_EQ(mixed.status, 2);
  EXPECT_THAT(mixed.err, HasSubstr("--screenshot -"));
}

TEST_F(Output, LostStandardOutputOrErrorIsExitThree) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    bool lose_error;  // standard error to /dev/full, else standard output
  } cases[] = {
      {"trace", {"--headless", "--type", "1=", "--trace"}, "", false},
      {"final text", {"--headless", "--type", "6*7="}, "", false},
      {"gremlins", {"--headless", "--gremlins", "20"}, "", false},
      {"control", {"--control"}, "state\nhash\n", false},
      {"help", {"--help"}, "", false},
      {"version", {"--version"}, "", false},
      {"usage error", {"--bogus"}, "", true},
  };
  for (const auto& c : cases) {
    test::RunOptions options;
    options.input = c.input;
    (c.lose_error ? options.err_path : options.out_path) = "/dev/full";
    // Writes to /dev/full fail as on a full disk. Buffered text may fail only when it is flushed
    // at exit, so a program that ignores that last result would still return 0.
    const test::Run r = run(c.args, options);
    EXPECT_EQ(r.status, 3) << c.name;
    // The complaint goes to the stream that still works: for the usage error, which loses standard
    // error, it is looked for on standard output, and 3 takes the place of the usual 2.
    const std::string& other = c.lose_error ? r.out : r.err;
    EXPECT_THAT(other, HasSubstr(c.lose_error ? "cannot write standard error"
                                              : "cannot write standard output"))
        << c.name;
    EXPECT_EQ(test::lines(other).size(), 1u) << c.name << ": " << other;
  }
}

}  // namespace
