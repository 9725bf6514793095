// Output files: whatever is at the path, nothing but the named file changes.
#include "host/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/temp_folder.h"

namespace {

namespace fs = std::filesystem;

class OutputFile : public test::TempFolderTest<> {
 protected:
  void TearDown() override {
    for (int fd : sockets_) ::close(fd);
    TempFolderTest::TearDown();
  }

  std::string at(const std::string& name) const { return folder_ + "/" + name; }

  // Every entry of the folder with its kind, link target and contents.
  std::string listing() const {
    std::vector<std::string> lines;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      const fs::path& p = entry.path();
      std::string line = p.filename().string() + " ";
      const fs::file_status status = fs::symlink_status(p);
      switch (status.type()) {
        case fs::file_type::symlink: line += "-> " + fs::read_symlink(p).string(); break;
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
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
  }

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
    sockets_.push_back(fd);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = at(name);
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::copy(path.begin(), path.end(), address.sun_path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }

  std::vector<int> sockets_;
};

TEST_F(OutputFile, ANewPathOrARegularFileIsReplacedWhole) {
  std::ofstream(at("old.txt")) << "an older and longer text";
  ASSERT_EQ(::chmod(at("old.txt").c_str(), 0640), 0);
  std::ofstream(at("other")) << "untouched";
  std::string why;
  ASSERT_TRUE(host::write_output_file(at("new.txt"), "fresh", &why)) << why;
  ASSERT_TRUE(host::write_output_file(at("old.txt"), "short", &why)) << why;
  EXPECT_EQ(listing(), "new.txt file fresh\nold.txt file short\nother file untouched\n");
  // The replaced file keeps its permissions; a new one gets the umask's.
  EXPECT_EQ(fs::status(at("old.txt")).permissions(), fs::perms(0640));
  const mode_t mask = ::umask(022);
  ::umask(mask);
  EXPECT_EQ(fs::status(at("new.txt")).permissions(), fs::perms(0666 & ~mask));
}

TEST_F(OutputFile, ASymlinkStaysAndItsTargetIsWritten) {
  fs::create_directory(at("real"));
  std::ofstream(at("real/target")) << "old";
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
  EXPECT_NE(why.find("No space left on device"), std::string::npos) << why;
  EXPECT_NE(why.find(at("full")), std::string::npos) << why;
  EXPECT_EQ(listing(), "full char\nnull char\n");
}

TEST_F(OutputFile, WhatCannotTakeAFileIsRefusedAndLeftAlone) {
  fs::create_directory(at("folder"));
  socket_at("socket");
  const bool block = device("block", S_IFBLK, 0);
  fs::create_symlink("folder", at("link-to-folder"));
  fs::create_symlink("loop-b", at("loop-a"));
  fs::create_symlink("loop-a", at("loop-b"));
  std::ofstream(at("plain")) << "x";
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
    why.clear();
    EXPECT_FALSE(host::write_output_file(at(c.name), "bytes", &why)) << c.name;
    EXPECT_FALSE(why.empty()) << c.name;
    EXPECT_EQ(listing(), before) << "after " << c.name;
  }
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
    EXPECT_EQ(read(at("kept")), "before");
  }  // abandoned by going out of scope
  EXPECT_EQ(listing(), "kept file before\n");
  host::OutputFile file;
  std::string why;
  ASSERT_TRUE(file.open(at("kept"), &why)) << why;
  file.write("first ");
  file.write("second");
  ASSERT_TRUE(file.commit(&why)) << why;
  EXPECT_EQ(listing(), "kept file first second\n");
}

}  // namespace
