// Reading a script one command at a time: every line where it was, whatever falls on the
// edges of what is read at once, on each pass.
#include "sim/script/reader.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace
