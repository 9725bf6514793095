// Reading a script one command at a time: every line where it was, whatever falls on the
// edges of what is read at once, on each pass.
#include "sim/script/reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/temp_folder.h"

namespace {

namespace fs = std::filesystem;

class Reader : public test::TempFolderTest<> {
 protected:

  std::string write(const std::string& name, const std::string& text) {
    const std::string path = folder_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // "LINE kind detail" for each command, then "error: ..." if one stopped it.
  static std::vector<std::string> read_all(sim::ScriptReader& reader) {
    std::vector<std::string> seen;
    sim::Command c;
    std::string error;
    while (reader.next(&c, &error)) {
      seen.push_back(std::to_string(c.line) + " " + c.word + " " +
                     (c.kind == sim::CommandKind::Wait ? std::to_string(c.milliseconds)
                      : c.kind == sim::CommandKind::Tap ? std::to_string(c.key)
                                                         : c.text));
    }
    if (!error.empty()) seen.push_back("error: " + error);
    return seen;
  }

};

// Lines of every length, some with CR LF, a longest comment, blank runs: long enough to
// cross the reader's 64 KiB window many times, at every offset.
std::string long_script(std::vector<std::string>* expected) {
  std::string text;
  int line = 0;
  for (int i = 0; i < 3000; ++i) {
    const std::string wait = "wait " + std::to_string(i % 977);
    text += wait + (i % 3 ? "\n" : "\r\n");
    expected->push_back(std::to_string(++line) + " wait " + std::to_string(i % 977));
    text += "expect-text \"" + std::string(i % 40, '7') + "\"\n";
    expected->push_back(std::to_string(++line) + " expect-text " + std::string(i % 40, '7'));
    if (i % 50 == 0) {
      text += "#" + std::string(4095, 'c') + "\n\n  \t\n";
      line += 3;
    }
    text += "tap select # " + std::string(i % 300, 'x') + "\n";
    expected->push_back(std::to_string(++line) + " tap 11");
  }
  return text;
}

TEST_F(Reader, AFileReadInPiecesGivesEveryCommandOnEachPass) {
  std::vector<std::string> expected;
  const std::string text = long_script(&expected);
  ASSERT_GT(text.size(), 5u << 16);
  sim::ScriptReader file;
  std::string error;
  ASSERT_TRUE(file.open(write("long.script", text), &error)) << error;
  EXPECT_EQ(read_all(file), expected);
  ASSERT_TRUE(file.rewind(&error)) << error;
  EXPECT_EQ(read_all(file), expected);
  // The same bytes held in memory, as standard input is.
  std::istringstream in(text);
  sim::ScriptReader held;
  ASSERT_TRUE(held.open_stream(in, "-", &error)) << error;
  EXPECT_EQ(read_all(held), expected);
}

TEST_F(Reader, ALineTooLongIsNamedWhereverItFalls) {
  for (const std::size_t before : {std::size_t{0}, std::size_t{65000}, std::size_t{65530}}) {
    // `before` bytes of comments, then a line one byte over the limit.
    std::string text;
    int lines = 0;
    while (text.size() + 100 < before) {
      text += "# " + std::string(97, 'p') + "\n";
      ++lines;
    }
    text += "tap select\n" + std::string(4097, '#') + "\ntap select\n";
    sim::ScriptReader reader;
    std::string error;
    ASSERT_TRUE(reader.open(write("s.script", text), &error)) << error;
    const std::vector<std::string> seen = read_all(reader);
    ASSERT_EQ(seen.size(), 2u) << before;
    EXPECT_EQ(seen.back(), "error: " + folder_ + "/s.script:" + std::to_string(lines + 2) +
                               ": line longer than 4096 bytes")
        << before;
  }
}

TEST_F(Reader, APipeIsHeldAndReadAgain) {
  const std::string path = folder_ + "/pipe";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  std::thread writer([&path] { std::ofstream(path) << "tap select\nwait 5\n"; });
  sim::ScriptReader reader;
  std::string error;
  const bool opened = reader.open(path, &error);
  writer.join();
  ASSERT_TRUE(opened) << error;
  const std::vector<std::string> once = read_all(reader);
  EXPECT_EQ(once, (std::vector<std::string>{"1 tap 11", "2 wait 5"}));
  ASSERT_TRUE(reader.rewind(&error)) << error;
  EXPECT_EQ(read_all(reader), once);
}

// Standard input is `fd` while `body` runs.
template <typename Body>
void with_standard_input(int fd, Body body) {
  const int saved = ::dup(STDIN_FILENO);
  ASSERT_GE(saved, 0);
  ASSERT_EQ(::dup2(fd, STDIN_FILENO), STDIN_FILENO);
  body();
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
}

// Whether thread `tid` of this process is inside read(2): /proc shows the system call a
// thread is in, and "running" for one that is in none.
bool in_read(long tid) {
  std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long number = -1;
  return static_cast<bool>(file >> number) && number == SYS_read;
}

std::atomic<int> g_signals{0};

// A signal whose handler was installed without SA_RESTART ends a blocking read of a pipe
// with EINTR; the reader reads again. The signal goes to the reading thread once /proc
// shows it inside read(2), and the script is written only after the handler has run.
TEST_F(Reader, AReadInterruptedByASignalIsReadAgain) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  struct sigaction action = {};
  action.sa_handler = [](int) { g_signals.fetch_add(1); };
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: the read returns EINTR
  struct sigaction saved = {};
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &saved), 0);
  g_signals = 0;
  std::atomic<long> tid{0};
  sim::ScriptReader reader;
  std::string error;
  bool opened = false;
  std::thread reading([&] {
    tid = ::syscall(SYS_gettid);
    opened = reader.open("/dev/fd/" + std::to_string(fds[0]), &error);
  });
  // Generous guards against a hang only; each wait ends as soon as its condition holds.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((tid == 0 || !in_read(tid)) && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::yield();
  }
  EXPECT_TRUE(in_read(tid)) << "the reader never blocked in read(2)";
  ASSERT_EQ(::pthread_kill(reading.native_handle(), SIGUSR1), 0);
  while (g_signals == 0 && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
  EXPECT_EQ(g_signals, 1);
  const std::string script = "tap select\n";
  EXPECT_EQ(::write(fds[1], script.data(), script.size()), static_cast<ssize_t>(script.size()));
  ::close(fds[1]);
  reading.join();
  ::close(fds[0]);
  ::sigaction(SIGUSR1, &saved, nullptr);
  ASSERT_TRUE(opened) << error;
  EXPECT_EQ(read_all(reader), std::vector<std::string>{"1 tap 11"});
}

// A stream that has not ended is read no further than a line that cannot be good: the
// writer holds it open until the reader has returned (or, as a guard, for a minute).
TEST_F(Reader, ABadByteOnAStreamThatGoesOnIsNamedAtOnce) {
  for (const std::string& bad : {std::string("\x01"), std::string("tap up\0", 7),
                                 std::string("# \xff"), std::string("\xc2\x85"),
                                 std::string("# \xe2" "A"),  // a lead byte, then no follower
                                 "#" + std::string(5000, 'x')}) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::mutex mutex;
    std::condition_variable changed;
    bool returned = false;
    bool closed_first = false;  // the writer gave up waiting and ended the stream
    std::thread writer([&] {
      const std::string text = "tap select\nwait 5\n" + bad;
      EXPECT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait_for(lock, std::chrono::minutes(1), [&] { return returned; });
      closed_first = !returned;
      ::close(fds[1]);
    });
    sim::ScriptReader reader;
    std::string error;
    bool opened = false;
    with_standard_input(fds[0], [&] { opened = reader.open("-", &error); });
    {
      std::lock_guard<std::mutex> lock(mutex);
      returned = true;
    }
    changed.notify_all();
    writer.join();
    ::close(fds[0]);
    EXPECT_FALSE(closed_first) << "the reader waited for the end of the stream";
    ASSERT_TRUE(opened) << error;
    const std::vector<std::string> seen = read_all(reader);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].rfind("error: -:3: ", 0), 0u) << seen[2];
  }
}

// Message boundaries hold on a sequenced-packet socket: each read gets one piece, so a
// character and a CR LF split between reads are the edges the check must let through.
TEST_F(Reader, ACharacterOrALineEndSplitBetweenReadsIsText) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
  for (const char* piece : {"# caf\xc3", "\xa9 \xe2\x9c", "\x93\r", "\ntap select\r", "\n"}) {
    ASSERT_EQ(::send(fds[1], piece, std::strlen(piece), 0), static_cast<ssize_t>(std::strlen(piece)));
  }
  ::close(fds[1]);
  sim::ScriptReader reader;
  std::string error;
  bool opened = false;
  with_standard_input(fds[0], [&] { opened = reader.open("-", &error); });
  ::close(fds[0]);
  ASSERT_TRUE(opened) << error;
  EXPECT_EQ(read_all(reader), (std::vector<std::string>{"2 tap 11"}));
}

TEST_F(Reader, AStreamHoldsAtMostItsLimit) {
  // The reader stops partway through a write: the writer must see EPIPE, not die of it.
  void (*const saved_pipe)(int) = std::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::thread writer([&] {
    const std::string lines = [] {
      std::string text;
      for (int i = 0; i < 6000; ++i) text += "tap select\n";
      return text;
    }();
    std::size_t written = 0;
    while (written <= sim::kMaxHeldScript) {
      const ssize_t put = ::write(fds[1], lines.data(), lines.size());
      if (put <= 0) break;
      written += static_cast<std::size_t>(put);
    }
    ::close(fds[1]);
  });
  sim::ScriptReader reader;
  std::string error;
  bool opened = true;
  with_standard_input(fds[0], [&] { opened = reader.open("-", &error); });
  ::close(fds[0]);
  writer.join();
  std::signal(SIGPIPE, saved_pipe);
  EXPECT_FALSE(opened);
  EXPECT_EQ(error, "-: more than 64 MiB from a stream; give a longer script as a file");
}

TEST_F(Reader, StandardInputClosedOrAFolderIsSaid) {
  const int folder = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  sim::ScriptReader reader;
  std::string error;
  with_standard_input(folder, [&] { EXPECT_FALSE(reader.open("-", &error)); });
  EXPECT_EQ(error, "-: standard input is a folder");
  const int saved = ::dup(STDIN_FILENO);
  ::close(STDIN_FILENO);
  sim::ScriptReader closed;
  const bool opened = closed.open("-", &error);
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
  ::close(folder);
  EXPECT_FALSE(opened);
  EXPECT_EQ(error, "-: standard input is closed");
}

// A read that fails is said, once, and the reading stops: from a stream that cannot be
// read (the write end of a pipe as standard input) and from a file whose bytes cannot be
// read (the process's own memory at address 0).
TEST_F(Reader, AReadErrorIsSaidAndStopsTheReading) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  sim::ScriptReader stream;
  std::string error;
  bool opened = true;
  with_standard_input(fds[1], [&] { opened = stream.open("-", &error); });
  ::close(fds[0]);
  ::close(fds[1]);
  EXPECT_FALSE(opened);
  EXPECT_EQ(error, "-: read error: " + std::string(std::strerror(EBADF)));

  sim::ScriptReader file;
  error.clear();
  if (!file.open("/proc/self/mem", &error)) {
    EXPECT_EQ(error, "/proc/self/mem: read error: " + std::string(std::strerror(EIO)));
  } else {
    EXPECT_EQ(read_all(file),
              std::vector<std::string>{"error: /proc/self/mem: read error: " +
                                       std::string(std::strerror(EIO))});
  }
}

}  // namespace
