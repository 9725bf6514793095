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

// The longest line ending in CR LF is one line wherever its end falls against the file's
// first window (64 KiB and a longest line's CR LF, 69634 bytes), and so is an empty first
// line, in a file and held.
TEST_F(Reader, ALongestLineEndingInCrLfIsOneLineWhereverItFalls) {
  const std::string longest = "#" + std::string(sim::kMaxLineLength - 1, 'c');
  for (const std::size_t before :
       {std::size_t{0}, std::size_t{65536}, std::size_t{65537}, std::size_t{65538}}) {
    // `before` bytes of comments, then the longest line; its CR is the window's last byte
    // after 65537.
    std::string text;
    int lines = 0;
    while (text.size() + 102 <= before) {
      text += "# " + std::string(97, 'p') + "\n";
      ++lines;
    }
    if (text.size() < before) {
      text += "#" + std::string(before - text.size() - 2, 'p') + "\n";
      ++lines;
    }
    ASSERT_EQ(text.size(), before);
    text += longest + "\r\ntap select\n";
    sim::ScriptReader reader;
    std::string error;
    ASSERT_TRUE(reader.open(write("s.script", text), &error)) << error;
    EXPECT_EQ(read_all(reader), std::vector<std::string>{std::to_string(lines + 2) + " tap 11"})
        << before;
  }
  const std::string empty_first = "\n\r\ntap select\n";
  sim::ScriptReader file;
  std::string error;
  ASSERT_TRUE(file.open(write("e.script", empty_first), &error)) << error;
  EXPECT_EQ(read_all(file), std::vector<std::string>{"3 tap 11"});
  std::istringstream in(empty_first);
  sim::ScriptReader held;
  ASSERT_TRUE(held.open_stream(in, "-", &error)) << error;
  EXPECT_EQ(read_all(held), std::vector<std::string>{"3 tap 11"});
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

// What errno held before a read that succeeds says nothing of it: a file and a stream are
// read whole after an interrupted call elsewhere left EINTR.
TEST_F(Reader, AReadThatSucceedsIsTakenWhateverErrnoHeld) {
  const std::string script = "tap select\nwait 5\n";
  const std::vector<std::string> expected{"1 tap 11", "2 wait 5"};
  sim::ScriptReader file;
  std::string error;
  errno = EINTR;
  ASSERT_TRUE(file.open(write("s.script", script), &error)) << error;
  errno = EINTR;
  EXPECT_EQ(read_all(file), expected);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], script.data(), script.size()), static_cast<ssize_t>(script.size()));
  ::close(fds[1]);
  sim::ScriptReader stream;
  bool opened = false;
  with_standard_input(fds[0], [&] {
    errno = EINTR;
    opened = stream.open("-", &error);
  });
  ::close(fds[0]);
  ASSERT_TRUE(opened) << error;
  EXPECT_EQ(read_all(stream), expected);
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
  const std::string bads[] = {std::string("\x01"), std::string("tap up\0", 7),
                              std::string("# \xff"), std::string("\xc2\x85"),
                              std::string("# \xe2" "A"),  // a lead byte, then no follower
                              "#" + std::string(5000, 'x'),
                              std::string("tap up\x01\r\n")};  // right before the CR LF
  // After two good lines, and as the stream's first line.
  for (const std::string& before : {std::string("tap select\nwait 5\n"), std::string()}) {
    for (const std::string& bad : bads) {
      int fds[2];
      ASSERT_EQ(::pipe(fds), 0);
      std::mutex mutex;
      std::condition_variable changed;
      bool returned = false;
      bool closed_first = false;  // the writer gave up waiting and ended the stream
      std::thread writer([&] {
        const std::string text = before + bad;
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
      const std::size_t line = before.empty() ? 1 : 3;
      ASSERT_EQ(seen.size(), line);
      EXPECT_EQ(seen.back().rfind("error: -:" + std::to_string(line) + ": ", 0), 0u)
          << seen.back();
    }
  }
}

// Message boundaries hold on a sequenced-packet socket: each read gets one piece, so a
// character and a CR LF split between reads are the edges the check must let through.
TEST_F(Reader, ACharacterOrALineEndSplitBetweenReadsIsText) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
  // The longest line too, its CR at the end of one piece and its LF in the next.
  const std::string longest = "#" + std::string(sim::kMaxLineLength - 1, 'c');
  for (const std::string& piece : {std::string("# caf\xc3"), std::string("\xa9 \xe2\x9c"),
                                   std::string("\x93\r"), std::string("\ntap select\r"),
                                   std::string("\n"), longest + "\r", std::string("\ntap up\n")}) {
    ASSERT_EQ(::send(fds[1], piece.data(), piece.size(), 0), static_cast<ssize_t>(piece.size()));
  }
  ::close(fds[1]);
  sim::ScriptReader reader;
  std::string error;
  bool opened = false;
  with_standard_input(fds[0], [&] { opened = reader.open("-", &error); });
  ::close(fds[0]);
  ASSERT_TRUE(opened) << error;
  EXPECT_EQ(read_all(reader), (std::vector<std::string>{"2 tap 11", "4 tap 18"}));
}

// From standard input and from a named pipe.
TEST_F(Reader, AStreamHoldsAtMostItsLimit) {
  // The reader stops partway through a write: the writer must see EPIPE, not die of it.
  void (*const saved_pipe)(int) = std::signal(SIGPIPE, SIG_IGN);
  const std::string lines = [] {
    std::string text;
    for (int i = 0; i < 6000; ++i) text += "tap select\n";
    return text;
  }();
  const auto write_past_the_limit = [&lines](int fd) {
    std::size_t written = 0;
    while (written <= sim::kMaxHeldScript) {
      const ssize_t put = ::write(fd, lines.data(), lines.size());
      if (put <= 0) break;
      written += static_cast<std::size_t>(put);
    }
    ::close(fd);
  };
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::thread writer([&] { write_past_the_limit(fds[1]); });
  sim::ScriptReader reader;
  std::string error;
  bool opened = true;
  with_standard_input(fds[0], [&] { opened = reader.open("-", &error); });
  ::close(fds[0]);
  writer.join();
  EXPECT_FALSE(opened);
  EXPECT_EQ(error, "-: more than 64 MiB from a stream; give a longer script as a file");

  const std::string path = folder_ + "/pipe";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  // Opening a named pipe waits for the other end: the writer's open returns once the
  // reader's has.
  std::thread named([&] { write_past_the_limit(::open(path.c_str(), O_WRONLY)); });
  sim::ScriptReader fifo;
  opened = fifo.open(path, &error);
  named.join();
  std::signal(SIGPIPE, saved_pipe);
  EXPECT_FALSE(opened);
  EXPECT_EQ(error, path + ": more than 64 MiB from a stream; give a longer script as a file");
}

// A stream of exactly the limit is held whole.
TEST_F(Reader, AStreamOfExactlyItsLimitIsHeld) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // 4096-byte lines: comments, and a last one that taps.
  const std::string comment = "#" + std::string(4094, 'x') + "\n";
  const std::string last = "tap select #" + std::string(4096 - 13, 'x') + "\n";
  ASSERT_EQ(sim::kMaxHeldScript % comment.size(), 0u);
  const std::size_t lines = sim::kMaxHeldScript / comment.size();
  std::thread writer([&] {
    std::string block;
    for (int i = 0; i < 256; ++i) block += comment;
    std::size_t written = 0;
    const std::size_t before_last = sim::kMaxHeldScript - last.size();
    while (written < before_last) {
      const std::size_t size = std::min(block.size(), before_last - written);
      const ssize_t put = ::write(fds[1], block.data(), size);
      if (put <= 0) break;
      written += static_cast<std::size_t>(put);
    }
    EXPECT_EQ(::write(fds[1], last.data(), last.size()), static_cast<ssize_t>(last.size()));
    ::close(fds[1]);
  });
  sim::ScriptReader reader;
  std::string error;
  bool opened = false;
  with_standard_input(fds[0], [&] { opened = reader.open("-", &error); });
  writer.join();
  ::close(fds[0]);
  ASSERT_TRUE(opened) << error;
  EXPECT_EQ(read_all(reader), std::vector<std::string>{std::to_string(lines) + " tap 11"});
}

// A stream opened after another holds its own lines alone.
TEST_F(Reader, AReaderOpenedAgainHoldsOnlyTheNewStream) {
  sim::ScriptReader reader;
  std::string error;
  for (const std::string& script : {std::string("tap up\nwait 5\n"), std::string("\x01\n"),
                                    std::string("wait 7\n")}) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], script.data(), script.size()), static_cast<ssize_t>(script.size()));
    ::close(fds[1]);
    bool opened = false;
    with_standard_input(fds[0], [&] { opened = reader.open("-", &error); });
    ::close(fds[0]);
    ASSERT_TRUE(opened) << error;
  }
  EXPECT_EQ(read_all(reader), std::vector<std::string>{"1 wait 7"});
}

// The descriptor of a script file is not passed to programs started while it is read,
// and it is closed with the reader, even as descriptor 0 when standard input was closed.
TEST_F(Reader, AScriptFilesDescriptorIsClosedOnExecAndWithTheReader) {
  const std::string path = write("s.script", "tap select\nwait 5\nwait 6\n");
  // The descriptors of this process open on `path`.
  const auto open_on = [&path] {
    std::vector<int> found;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd")) {
      std::error_code failed;
      if (fs::read_symlink(entry.path(), failed) == fs::path(path)) {
        found.push_back(std::stoi(entry.path().filename().string()));
      }
    }
    return found;
  };
  const int saved = ::dup(STDIN_FILENO);
  ASSERT_GE(saved, 0);
  for (const bool stdin_closed : {false, true}) {
    if (stdin_closed) ::close(STDIN_FILENO);  // the file then takes descriptor 0
    std::vector<int> fds;
    bool close_on_exec = false;
    {
      sim::ScriptReader reader;
      std::string error;
      EXPECT_TRUE(reader.open(path, &error)) << error;
      fds = open_on();
      close_on_exec = fds.size() == 1 && (::fcntl(fds[0], F_GETFD) & FD_CLOEXEC) != 0;
      EXPECT_EQ(read_all(reader), (std::vector<std::string>{"1 tap 11", "2 wait 5", "3 wait 6"}));
    }
    const std::vector<int> after = open_on();
    if (stdin_closed) ::dup2(saved, STDIN_FILENO);
    ASSERT_EQ(fds.size(), 1u) << "the file is read through one descriptor of its own";
    EXPECT_EQ(fds[0] == STDIN_FILENO, stdin_closed);
    EXPECT_TRUE(close_on_exec) << stdin_closed;
    EXPECT_EQ(after, std::vector<int>{}) << stdin_closed;
  }
  ::close(saved);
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
