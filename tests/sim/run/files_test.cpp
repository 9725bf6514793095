// The files of a run told apart as files: which inputs and outputs may share one, what a
// refusal names, and where a reference's diff goes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "host/image.h"
#include "host/png.h"
#include "sim/run/files.h"
#include "sim/script/script.h"
#include "tests/common/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Tests output naming, the sharing of files between a run's steps, and the check of a script's
// files, mostly on real files in a temporary folder. The fixture's SetUp fills that folder, and
// refusal() then feeds a list of steps to one RunFiles, stops at the first it refuses and cuts the
// folder off the message, so tables can use short names. The free function check() takes the
// longer way, through parse_script and check_files, and gives back the error text or "".
TEST(DiffPath, ReplacesAPngSuffixOrAddsOne) {
  const struct {
    const char* reference;
    const char* diff;
  } cases[] = {
      {"a.png", "a.diff.png"},       {"d/x.png", "d/x.diff.png"}, {".png", ".png.diff.png"},
      {"a.PNG", "a.PNG.diff.png"},   {"a.pngx", "a.pngx.diff.png"}, {"png", "png.diff.png"},
      {"ab.pn", "ab.pn.diff.png"},
  };
  // The suffix counts only in lower case and with a name before it. "d/x.png" loses ".png" before
  // ".diff.png" goes on, while "a.PNG" and a bare ".png" stay whole and just get it added.
  for (const auto& c : cases) EXPECT_EQ(sim::diff_path(c.reference), c.diff) << c.reference;
}

// One file added as: 'i' an input, 's' a screenshot line's output, 'd' a diff output,
// 'o' any other output.
struct Add {
  char as;
  // Taken as it stands when it begins with '/', else looked up in the test's folder.
  const char* path;
};

class Files : public test::TempFolderTest<> {
 protected:
  void SetUp() override {
    test::TempFolderTest<>::SetUp();
    for (const char* name : {"a", "b"}) std::ofstream(fs::path(folder_) / name) << name;
    // The target is relative, so it is resolved from the link's own folder and leads to the file
    // "a" made above. Two spellings of one file are what the sharing tests need.
    fs::create_symlink("a", fs::path(folder_) / "link-a");
  }

  // Adds each in turn to one RunFiles; "" when all are taken, else the refusal of the
  // first one refused.
  std::string refusal(const std::vector<Add>& adds) {
    // New for each call, so what one case claimed cannot make the next one refuse.
    sim::RunFiles files;
    int n = 0;
    for (const Add& add : adds) {
      const std::string path = add.path[0] == '/' ? add.path : folder_ + "/" + add.path;
      // Steps count from 1. An input is tagged "input #1" and an output "#1", which is how a
      // refusal shows which sort of step it ran into.
      const std::string by = "#" + std::to_string(++n);
      std::string why;
      // The second argument of add_output is the kind. Outputs of the same named kind may share a
      // file, but the empty kind shares with nothing, not even itself.
      const bool taken = add.as == 'i'   ? files.add_input(path, "input " + by, &why)
                         : add.as == 's' ? files.add_output(path, "screenshot", by, &why)
                         : add.as == 'd' ? files.add_output(path, "diff", by, &why)
                                         : files.add_output(path, "", by, &why);
      // The 2 stands for the opening quote and the slash after the folder, so this fits only paths
      // inside the folder.
      if (!taken) return why.substr(folder_.size() + 2);  // after "'FOLDER/"
    }
    return "";
  }
};

// The name "c" is never made here, yet writing it twice is refused, so a file need not exist to be
// recognised. In the last case #2 and #3 share "a" as screenshots, and the refusal of "link-a"
// names #2, the first to claim it, with the path as the refused step spelled it.
TEST_F(Files, AFileIsReadTwiceOrWrittenByOneKindOfOutputOnly) {
  const struct {
    std::vector<Add> adds;
    const char* refusal;
  } cases[] = {
      {{{'i', "a"}, {'i', "link-a"}, {'i', "a"}}, ""},
      {{{'i', "a"}, {'o', "b"}, {'o', "c"}, {'s', "d"}}, ""},
      {{{'s', "a"}, {'s', "link-a"}, {'d', "b"}, {'d', "b"}}, ""},
      {{{'i', "a"}, {'o', "b"}, {'o', "link-a"}}, "link-a' is input #1"},
      {{{'o', "b"}, {'i', "b"}}, "b' is also written by #1"},
      {{{'s', "a"}, {'i', "a"}}, "a' is also written by #1"},
      {{{'o', "c"}, {'o', "c"}}, "c' is also written by #1"},
      {{{'o', "a"}, {'s', "a"}}, "a' is also written by #1"},
      {{{'s', "a"}, {'o', "a"}}, "a' is also written by #1"},
      {{{'s', "a"}, {'d', "a"}}, "a' is also written by #1"},
      {{{'o', "b"}, {'s', "a"}, {'s', "a"}, {'o', "link-a"}}, "link-a' is also written by #2"},
  };
  for (const auto& c : cases) {
    std::string steps;
    for (const Add& add : c.adds) steps += std::string(1, add.as) + ":" + add.path + " ";
    EXPECT_EQ(refusal(c.adds), c.refusal) << steps;
  }
}

// The same three steps on an ordinary file would be refused at the second one, as two outputs of
// the empty kind.
TEST_F(Files, ADeviceIsNoFileOfTheRun) {
  sim::RunFiles files;
  std::string why;
  EXPECT_TRUE(files.add_output("/dev/null", "", "#1", &why));
  EXPECT_TRUE(files.add_output("/dev/null", "", "#2", &why)) << why;
  EXPECT_TRUE(files.add_input("/dev/null", "#3", &why)) << why;
}

TEST_F(Files, TheCheckOfAScriptStopsAtItsFirstBadFile) {
  std::istringstream text("screenshot " + folder_ + "/x.png\nexpect-screen " + folder_ +
                          "/missing.png\nscreenshot " + folder_ + "/x.png\n");
  sim::Script script;
  std::string error;
  ASSERT_TRUE(sim::parse_script(text, "s", &script, &error)) << error;
  sim::RunFiles files;
  EXPECT_FALSE(sim::check_files(script, 288, 216, &error, &files));
  // A match at position 0 makes this a test of the beginning only. The reason after the path is
  // left open.
  EXPECT_EQ(error.rfind("s:2: expect-screen: cannot read reference '", 0), 0u) << error;
}

// The error of checking the one line `line` of a script "s" on a port of 288 x 216.
std::string check(const std::string& line) {
  std::istringstream text(line + "\n");
  sim::Script script;
  std::string error;
  // The prefix keeps a line that does not parse from passing for an error of check_files.
  if (!sim::parse_script(text, "s", &script, &error)) return "parse: " + error;
  if (sim::check_files(script, 288, 216, &error)) return "";
  return error;
}

TEST_F(Files, AReferenceIsAWholePngOfThePortsSize) {
  for (const auto& [name, width, height] :
       {std::tuple{"good.png", 288, 216}, {"short.png", 288, 215}, {"narrow.png", 287, 216}}) {
    // Three bytes a pixel, so 288 x 216 takes 186624 bytes. The two bad sizes are each one pixel
    // short in one direction, which catches a check of width or height alone.
    host::Image image{width, height, std::vector<std::uint8_t>(width * height * 3, 7)};
    std::string why;
    ASSERT_TRUE(host::write_png(folder_ + "/" + name, image, &why)) << why;
  }
  std::string good;
  {
    std::ifstream in(folder_ + "/good.png", std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Its header says the right size, the rest is missing.
  std::ofstream(folder_ + "/cut.png", std::ios::binary) << good.substr(0, 60);
  const std::string at = "expect-screen " + folder_ + "/";
  EXPECT_EQ(check(at + "good.png"), "");
  EXPECT_EQ(check(at + "short.png"), "s:1: expect-screen: reference '" + folder_ +
                                         "/short.png' is 288x215, the LCD is 288x216");
  EXPECT_EQ(check(at + "narrow.png"), "s:1: expect-screen: reference '" + folder_ +
                                          "/narrow.png' is 287x216, the LCD is 288x216");
  EXPECT_EQ(check(at + "cut.png").rfind("s:1: expect-screen: cannot read reference '" + folder_ +
                                        "/cut.png': ", 0), 0u)
      << check(at + "cut.png");
  // SetUp wrote the single letter "a" into this file, so it has no PNG header at all, unlike
  // cut.png.
  EXPECT_EQ(check(at + "a").rfind("s:1: expect-screen: cannot read reference '" + folder_ +
                                  "/a': ", 0), 0u)
      << check(at + "a");
}

}  // namespace
