// Output files: whatever is at the path, nothing but the named file changes.
#include "host/output_file.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Tests the writing of output files against real folder entries: regular files, links, FIFOs,
// devices and sockets. Most tests compare listing() with the expected or earlier text, so a
// leftover temporary or an entry turned into another kind shows up as a difference. Tests that
// kill a process, limit it or change its user run their body through in_child; the body reports
// lines with say() over a pipe, and the parent then judges the text, the exit status and the
// folder.
class OutputFile : public test::TempFolderTest<> {
 protected:
  // Descriptors of the bound sockets are closed here because the tests themselves never close
  // them; the base class must still get its own turn afterwards.
  void TearDown() override {
    for (int fd : sockets_) ::close(fd);
    TempFolderTest::TearDown();
  }

  std::string at(const std::string& name) const { return folder_ + "/" + name; }

  // Every entry of the folder with its kind, link target and contents.
  std::string listing() const {
    // Entries are turned into lines such as "old.txt file short", so that one string comparison
    // covers names, kinds and contents.
    std::vector<std::string> lines;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      const fs::path& p = entry.path();
      std::string line = p.filename().string() + " ";
      // The link itself is examined, not what it leads to, so dangling links and loops can be
      // listed as well.
      const fs::file_status status = fs::symlink_status(p);
      switch (status.type()) {
        case fs::file_type::symlink: line += "-> " + fs::read_symlink(p).string(); break;
        // Only regular files are read: opening a FIFO here could block for want of a writer.
        case fs::file_type::regular: line += "file " + read(p.string()); break;
        case fs::file_type::directory: line += "folder"; break;
        case fs::file_type::fifo: line += "fifo"; break;
        case fs::file_type::character: line += "char"; break;
        case fs::file_type::block: line += "block"; break;
        case fs::file_type::socket: line += "socket"; break;
        default: line += "other"; break;
      }
      lines.push_back(line);
    }
    // Directory iteration has no defined order, so the lines are sorted to make two listings
    // comparable.
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
  }

  // A file that cannot be opened gives the same empty string as an empty file.
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // A device node of the kernel's memory devices (1,3 null, 1,7 full), or false where
  // this process may not make one.
  bool device(const std::string& name, mode_t kind, unsigned minor) {
    return ::mknod(at(name).c_str(), kind | 0666, makedev(1, minor)) == 0;
  }

  void socket_at(const std::string& name) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // Recorded before the assertions below, which return early on failure, so that TearDown closes
    // the descriptor in that case too.
    sockets_.push_back(fd);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = at(name);
    // The path has to fit the fixed array with at least one byte over; the zeroed structure then
    // supplies the terminating NUL.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::copy(path.begin(), path.end(), address.sun_path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }

  std::vector<int> sockets_;
};

// What a child process said on its pipe and how it ended.
struct Child {
  std::string said;
  int status = 0;  // as waitpid gives it
};

// Runs `body` in a child process, which writes to `out` and ends with `body`'s result as
// its exit status. `between`, when given, runs in this process once the child has written
// a line, and may send it a signal; the child is then expected to wait in pause().
Child in_child(const std::function<int(int out)>& body,
               std::function<void(pid_t)> between = {}) {
  int pipe_ends[2];
  Child child;
  if (::pipe(pipe_ends) != 0) return child;
  const pid_t pid = ::fork();
  // The child leaves through _exit, so the test runner's exit handlers and static destructors,
  // copied by the fork, do not run a second time.
  if (pid == 0) {
    ::close(pipe_ends[0]);
    ::_exit(body(pipe_ends[1]));
  }
  ::close(pipe_ends[1]);
  char buffer[512];
  // Reading ends when the last write end of the pipe is closed, normally by the child's end. The
  // parent has to close its own copy first, or this loop would never see the end of the stream.
  for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
    child.said.append(buffer, static_cast<std::size_t>(got));
    // The search covers all text received so far, since a line may arrive in several reads.
    // Clearing the function afterwards keeps it to a single call however many lines follow.
    if (between && child.said.find('\n') != std::string::npos) {
      between(pid);
      between = nullptr;
    }
  }
  ::close(pipe_ends[0]);
  ::waitpid(pid, &child.status, 0);
  return child;
}

void say(int out, const std::string& text) {
  const std::string line = text + "\n";
  // Status 120 stands apart from the 0, 1 and 2 that the bodies return themselves.
  if (::write(out, line.data(), line.size()) < 0) ::_exit(120);
}

TEST_F(OutputFile, ANewPathOrARegularFileIsReplacedWhole) {
  // The old text is longer than its replacement, so a write that failed to truncate would leave a
  // visible tail after "short".
  std::ofstream(at("old.txt")) << "an older and longer text";
  ASSERT_EQ(::chmod(at("old.txt").c_str(), 0640), 0);
  std::ofstream(at("other")) << "untouched";
  std::string why;
  ASSERT_TRUE(host::write_output_file(at("new.txt"), "fresh", &why)) << why;
  ASSERT_TRUE(host::write_output_file(at("old.txt"), "short", &why)) << why;
  EXPECT_EQ(listing(), "new.txt file fresh\nold.txt file short\nother file untouched\n");
  // The replaced file keeps its permissions; a new one gets the umask's.
  EXPECT_EQ(fs::status(at("old.txt")).permissions(), fs::perms(0640));
  // The umask can only be read by setting it, so it is put back at once. With a mask of 022 the
  // new file is expected to have mode 0644.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  EXPECT_EQ(fs::status(at("new.txt")).permissions(), fs::perms(0666 & ~mask));
}

TEST_F(OutputFile, ASymlinkStaysAndItsTargetIsWritten) {
  fs::create_directory(at("real"));
  std::ofstream(at("real/target")) << "old";
  // A relative target is resolved from the link's own folder, not from the process's working
  // folder. The link made next adds a second hop: link-to-link, link, real/target.
  fs::create_symlink("real/target", at("link"));
  fs::create_symlink("link", at("link-to-link"));
  fs::create_symlink(at("real/not-yet"), at("dangling"));
  std::string why;
  ASSERT_TRUE(host::write_output_file(at("link-to-link"), "through two", &why)) << why;
  ASSERT_TRUE(host::write_output_file(at("dangling"), "made", &why)) << why;
  EXPECT_EQ(listing(), "dangling -> " + at("real/not-yet") +
                           "\nlink -> real/target\nlink-to-link -> link\nreal folder\n");
  EXPECT_EQ(read(at("real/target")), "through two");
  EXPECT_EQ(read(at("real/not-yet")), "made");
  // Just target and not-yet may be there; a third entry would be a temporary left beside the real
  // file.
  EXPECT_EQ(std::distance(fs::directory_iterator(at("real")), fs::directory_iterator()), 2);
}

TEST_F(OutputFile, AFifoIsWrittenAsAStreamAndStaysAFifo) {
  ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);
  // The reader is there first, so the writer's open does not wait and a replaced FIFO
  // shows as an empty read rather than a hang.
  const int reader = ::open(at("pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::string why;
  ASSERT_TRUE(host::check_output_path(at("pipe"), &why)) << why;
  ASSERT_TRUE(host::write_output_file(at("pipe"), "streamed", &why)) << why;
  char buffer[64];
  const ssize_t got = ::read(reader, buffer, sizeof buffer);
  ::close(reader);
  // A failed read gives -1, which must not be converted to a huge length; it counts as an empty
  // text instead.
  EXPECT_EQ(std::string(buffer, got > 0 ? static_cast<std::size_t>(got) : 0), "streamed");
  EXPECT_EQ(listing(), "pipe fifo\n");
}

TEST_F(OutputFile, ACharacterDeviceIsWrittenInPlace) {
  if (!device("null", S_IFCHR, 3) || !device("full", S_IFCHR, 7)) {
    GTEST_SKIP() << "cannot make device nodes here";
  }
  std::string why;
  ASSERT_TRUE(host::check_output_path(at("null"), &why)) << why;
  EXPECT_TRUE(host::write_output_file(at("null"), "gone", &why)) << why;
  // A device that refuses the bytes is a failed write, not a success.
  EXPECT_FALSE(host::write_output_file(at("full"), "lost", &why));
  // The message has to carry both the system's reason and the path concerned.
  EXPECT_NE(why.find("No space left on device"), std::string::npos) << why;
  EXPECT_NE(why.find(at("full")), std::string::npos) << why;
  EXPECT_EQ(listing(), "full char\nnull char\n");
}

TEST_F(OutputFile, WhatCannotTakeAFileIsRefusedAndLeftAlone) {
  fs::create_directory(at("folder"));
  socket_at("socket");
  // Where the node cannot be made, its reason below becomes null and the loop passes over the
  // case.
  const bool block = device("block", S_IFBLK, 0);
  fs::create_symlink("folder", at("link-to-folder"));
  // The two links point at each other, so following either never reaches a file.
  fs::create_symlink("loop-b", at("loop-a"));
  fs::create_symlink("loop-a", at("loop-b"));
  std::ofstream(at("plain")) << "x";
  // Each reason is a fragment that the message of the check has to contain, not the whole message.
  const struct {
    std::string name;
    const char* reason;
  } cases[] = {
      {"folder", "is a folder"},
      {"link-to-folder", "is a folder"},
      {"socket", "is a socket"},
      {"block", block ? "is a block device" : nullptr},
      {"loop-a", "too many levels of symbolic links"},
      {"missing/file", "no folder"},
      {"plain/file", "no folder"},
  };
  const std::string before = listing();
  for (const auto& c : cases) {
    if (!c.reason) continue;
    std::string why;
    EXPECT_FALSE(host::check_output_path(at(c.name), &why)) << c.name;
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
    // Emptied so that the text tested below can only come from the write, not from the check
    // before it.
    why.clear();
    EXPECT_FALSE(host::write_output_file(at(c.name), "bytes", &why)) << c.name;
    EXPECT_FALSE(why.empty()) << c.name;
    EXPECT_EQ(listing(), before) << "after " << c.name;
  }
  // The listing shows a folder by name only, so its contents need this separate look: neither the
  // direct path nor the link may have put a file inside.
  EXPECT_TRUE(fs::is_empty(at("folder")));
}

TEST_F(OutputFile, NothingChangesUntilTheCommit) {
  std::ofstream(at("kept")) << "before";
  {
    host::OutputFile file;
    std::string why;
    ASSERT_TRUE(file.open(at("kept"), &why)) << why;
    ASSERT_TRUE(file.open(at("kept"), &why)) << why;  // a second open drops the first
    ASSERT_TRUE(file.write("half of a recording"));
    // The bytes already handed over must not be visible under the name before commit() is called.
    EXPECT_EQ(read(at("kept")), "before");
  }  // abandoned by going out of scope
  EXPECT_EQ(listing(), "kept file before\n");
  host::OutputFile file;
  std::string why;
  ASSERT_TRUE(file.open(at("kept"), &why)) << why;
  // Successive writes append to the same pending file, so the commit publishes "first second" as
  // one text.
  file.write("first ");
  file.write("second");
  ASSERT_TRUE(file.commit(&why)) << why;
  EXPECT_EQ(listing(), "kept file first second\n");
}

TEST_F(OutputFile, AnEmptyPathIsRefused) {
  std::string why;
  EXPECT_FALSE(host::check_output_path("", &why));
  EXPECT_NE(why.find("empty path"), std::string::npos) << why;
  host::OutputFile file;
  EXPECT_FALSE(file.open("", &why));
}

// Until the commit the file being written has no name, so that however the process ends
// nothing is left; SIGKILL included.
TEST_F(OutputFile, NothingNamedIsLeftByAProcessKilledDuringTheWrite) {
  // Support depends on the file system, so the probe uses the test's own folder. Without it a
  // named temporary would be written, and SIGKILL cannot be caught to remove one.
  const int probe = ::open(folder_.c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (probe < 0) GTEST_SKIP() << "no unnamed files on this file system: " << strerror(errno);
  ::close(probe);
  std::ofstream(at("kept")) << "precious";
  const std::string before = listing();
  std::string during;
  const Child child = in_child(
      [&](int out) {
        host::OutputFile file;
        std::string why;
        if (!file.open(at("kept"), &why) || !file.write(std::string(1 << 20, 'x'))) return 1;
        // The first file would replace an existing one; this second one covers a name that is not
        // in the folder yet.
        host::OutputFile other;
        if (!other.open(at("new"), &why) || !other.write("half")) return 1;
        say(out, "writing");
        // pause() returns after a handled signal, hence the loop: only a signal that ends the
        // process gets the child out of here.
        for (;;) ::pause();
      },
      [&](pid_t pid) {
        // Taken while the child waits between its writes and a commit, so it shows the folder in
        // the middle of the operation.
        during = listing();
        ::kill(pid, SIGKILL);
      });
  // A body that failed early would have returned 1 and exited normally, which this assertion tells
  // apart from the kill.
  ASSERT_TRUE(WIFSIGNALED(child.status)) << child.said;
  EXPECT_EQ(during, before);
  EXPECT_EQ(listing(), before);
}

// Where the file system has no unnamed files, a named temporary is written; the signals
// that end the process take it with them.
TEST_F(OutputFile, TheSignalsThatEndTheProcessRemoveANamedTemporary) {
  std::ofstream(at("kept")) << "precious";
  const std::string before = listing();
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    std::string during;
    const Child child = in_child(
        [&](int out) {
          // Set in the child only, so the switch does not carry over to this process or to later
          // tests.
          host::use_named_temporaries_only(true);
          host::OutputFile file;
          std::string why;
          if (!file.open(at("kept"), &why) || !file.write("half of it")) return 1;
          say(out, "writing");
          for (;;) ::pause();
        },
        [&](pid_t pid) {
          during = listing();
          ::kill(pid, signal);
        });
    // The process must still die of the signal itself, so that whoever waits for it sees the real
    // cause rather than an ordinary exit.
    EXPECT_TRUE(WIFSIGNALED(child.status) && WTERMSIG(child.status) == signal)  // NOLINT
        << strsignal(signal) << ": " << child.status;
    // Proves that a temporary was there to be removed; otherwise the next comparison could pass
    // without testing anything.
    EXPECT_NE(during, before) << "no named temporary was written";
    EXPECT_EQ(listing(), before) << strsignal(signal);
  }
}

TEST_F(OutputFile, AFileSizeLimitIsAFailedWriteThatLeavesNothing) {
  std::ofstream(at("kept")) << "precious";
  const std::string before = listing();
  for (bool named : {false, true}) {
    const Child child = in_child([&](int out) {
      host::use_named_temporaries_only(named);
      // The write of 65536 bytes goes far past this limit of 4096. By default the kernel answers
      // that with SIGXFSZ, which ends the process, so the child's normal exit is part of what is
      // tested. The limit applies to files, not to the pipe used for reporting.
      const rlimit limit{4096, 4096};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 1;
      std::string why;
      const bool written = host::write_output_file(at("kept"), std::string(65536, 'x'), &why);
      say(out, why);
      return written ? 1 : 0;
    });
    ASSERT_TRUE(WIFEXITED(child.status)) << "ended by signal " << WTERMSIG(child.status);
    EXPECT_EQ(WEXITSTATUS(child.status), 0) << child.said;
    EXPECT_NE(child.said.find("File too large"), std::string::npos) << child.said;
    EXPECT_EQ(listing(), before);
  }
}

// The output check makes nothing in the folder: not even its time changes.
TEST_F(OutputFile, TheCheckLeavesTheFolderAsItWas) {
  std::ofstream(at("kept")) << "precious";
  // Access and modification time are moved far into the past, so that creating or removing an
  // entry, even briefly, would show as a newer modification time.
  const timespec long_ago[2] = {{946684800, 0}, {946684800, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, folder_.c_str(), long_ago, 0), 0);
  std::string why;
  ASSERT_TRUE(host::check_output_path(at("kept"), &why)) << why;
  ASSERT_TRUE(host::check_output_path(at("new"), &why)) << why;
  struct stat info;
  ASSERT_EQ(::stat(folder_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mtim.tv_sec, 946684800);
  EXPECT_EQ(listing(), "kept file precious\n");
}

// /dev/stdout and /dev/fd/N lead to "pipe:[N]" for a pipe: a stream, written in place.
TEST_F(OutputFile, APipeThroughDevFdIsAStream) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  // If the write end is descriptor 7, for instance, the path is "/dev/fd/7", which opens that same
  // pipe.
  const std::string path = "/dev/fd/" + std::to_string(ends[1]);
  std::string why;
  EXPECT_TRUE(host::check_output_path(path, &why)) << why;
  // Nobody is reading yet, but the 16 bytes fit the pipe's buffer, so the write does not block.
  EXPECT_TRUE(host::write_output_file(path, "through the pipe", &why)) << why;
  ::close(ends[1]);
  char buffer[64];
  const ssize_t got = ::read(ends[0], buffer, sizeof buffer);
  ::close(ends[0]);
  EXPECT_EQ(std::string(buffer, got > 0 ? static_cast<std::size_t>(got) : 0), "through the pipe");
}

TEST_F(OutputFile, TheTerminalIsRefusedBeforehandWithoutOne) {
  struct stat tty;
  if (::stat("/dev/tty", &tty) != 0 || !S_ISCHR(tty.st_mode)) GTEST_SKIP() << "no /dev/tty here";
  // Done in a child because setsid() fails for the leader of a process group, which a freshly
  // forked process is not, and because the test process should keep its own terminal.
  const Child child = in_child([](int out) {
    if (::setsid() < 0) return 2;  // a new session has no controlling terminal
    std::string why;
    const bool passed = host::check_output_path("/dev/tty", &why);
    say(out, why);
    return passed ? 1 : 0;
  });
  ASSERT_TRUE(WIFEXITED(child.status));
  EXPECT_EQ(WEXITSTATUS(child.status), 0) << child.said;
  EXPECT_NE(child.said.find("no controlling terminal"), std::string::npos) << child.said;
}

// What an existing file may be replaced by, asked of a user who is not root (root's
// tests run it as nobody): the check before the run and the write agree on each.
TEST_F(OutputFile, AFileIsReplacedOnlyWhereTheUserCouldWriteItInPlace) {
  const bool root = ::geteuid() == 0;
  // Root passes the permission checks, which would make the refusals below impossible to observe;
  // the child therefore switches to this user.
  const uid_t user = root ? 65534 : ::geteuid();
  const gid_t group = root ? 65534 : ::getegid();
  // An entry marked kOther simply stays root's, since only those marked kUser are handed over with
  // chown.
  enum Owner { kNone, kUser, kOther };
  // One folder with at most one file in it; `replaced` is the outcome expected from the check and
  // the write alike.
  struct Case {
    const char* name;
    Owner file;
    mode_t file_mode;
    Owner folder;
    mode_t folder_mode;
    bool replaced;
  };
  // Folder permissions alone do not decide: in a 0777 folder the user could rename over a 0644
  // file of another owner, yet that is refused. Another owner's file is refused even with mode
  // 0666.
  const Case cases[] = {
      {"own-file", kUser, 0644, kUser, 0755, true},
      {"new-name", kNone, 0, kUser, 0755, true},
      {"read-only-own-file", kUser, 0444, kUser, 0755, false},
      {"own-file-in-read-only-folder", kUser, 0666, kUser, 0555, false},
      {"new-name-in-read-only-folder", kNone, 0, kUser, 0555, false},
      {"others-file-in-open-folder", kOther, 0644, kUser, 0777, false},
      {"others-writable-file", kOther, 0666, kUser, 0777, false},
      {"own-file-in-sticky-folder", kUser, 0644, kOther, 01777, true},
      {"others-file-in-sticky-folder", kOther, 0666, kOther, 01777, false},
      {"new-name-in-sticky-folder", kNone, 0, kOther, 01777, true},
  };
  // The child's user has to be able to pass through this folder to reach the cases inside it.
  ASSERT_EQ(::chmod(folder_.c_str(), 0755), 0);
  std::vector<const Case*> run;
  for (const Case& c : cases) {
    if (!root && (c.file == kOther || c.folder == kOther)) continue;  // no other user here
    const std::string folder = at(c.name);
    // Starts with mode 0700 so the file can be made inside; the owner and the final mode come
    // after that, because a 0555 folder would no longer let an ordinary user add it.
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string file = folder + "/out";
    if (c.file != kNone) {
      std::ofstream(file) << "before";
      ASSERT_EQ(::chmod(file.c_str(), c.file_mode), 0);
      if (root && c.file == kUser) {
        ASSERT_EQ(::chown(file.c_str(), user, group), 0);
      }
    }
    if (root && c.folder == kUser) {
      ASSERT_EQ(::chown(folder.c_str(), user, group), 0);
    }
    ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
    // The pointers refer to the local array, which outlives both the child's run and the checks
    // below.
    run.push_back(&c);
  }
  const Child child = in_child([&](int out) {
    // The order matters: once the user is changed, the process may no longer drop its groups or
    // change its group. The parent remains root for the inspection afterwards.
    if (root && (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0)) {
      return 2;
    }
    for (const Case* c : run) {
      const std::string file = at(c->name) + "/out";
      std::string why;
      const bool checked = host::check_output_path(file, &why);
      const bool written = host::write_output_file(file, "after", &why);
      // A line reads "own-file checked written", followed by any message. The parent pairs lines
      // with cases by position, so each case has to produce exactly one line.
      say(out, std::string(c->name) + " " + (checked ? "checked" : "refused") + " " +
                   (written ? "written" : "refused") + " " + why);
    }
    return 0;
  });
  ASSERT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << child.said;
  const std::vector<std::string> said = [&] {
    std::vector<std::string> lines;
    std::istringstream in(child.said);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }();
  // Has to hold before the loop, which indexes both lists with the same number.
  ASSERT_EQ(said.size(), run.size()) << child.said;
  for (std::size_t i = 0; i < run.size(); ++i) {
    const Case& c = *run[i];
    const std::string outcome = c.replaced ? " checked written" : " refused refused";
    // Searching backwards from position 0 can only match at the start, which makes this a prefix
    // test that ignores the message after it.
    EXPECT_EQ(said[i].rfind(c.name + outcome, 0), 0u) << said[i];
    const std::string file = at(c.name) + "/out";
    struct stat info;
    const bool exists = ::stat(file.c_str(), &info) == 0;
    if (c.replaced) {
      EXPECT_EQ(read(file), "after") << c.name;
      if (c.file != kNone) {
        // The mask drops the file type bits: 0100644 becomes 0644.
        EXPECT_EQ(info.st_mode & 07777, c.file_mode) << c.name;
      }
    } else if (c.file != kNone) {
      EXPECT_EQ(read(file), "before") << c.name;
      // Files of another owner are only made when running as root, so their owner is expected to
      // be 0.
      EXPECT_EQ(info.st_uid, c.file == kUser ? user : 0u) << c.name;
    } else {
      EXPECT_FALSE(exists) << c.name;
    }
    // One entry where a file existed or was written, none where a new name was refused; a
    // forgotten temporary would raise either count.
    EXPECT_EQ(std::distance(fs::directory_iterator(at(c.name)), fs::directory_iterator()),
              c.file != kNone || c.replaced ? 1 : 0)
        << c.name;
    ::chmod(at(c.name).c_str(), 0755);  // for the fixture's removal
  }
}

}  // namespace
