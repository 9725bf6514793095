// Bad input to the built simulator: each is refused before anything runs, with one line
// on standard error and exit status 2, and leaves no file behind.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "host/image.h"
#include "host/png.h"
#include "tests/sim/run_plenvik.h"
#include "tests/sim/share_link.h"

namespace {

// One refused command line. An empty `script` means that no file is written, unless `empty_script`
// asks for an empty one; this keeps a missing script and an empty script apart.
struct BadInput {
  const char* name;
  std::string script;             // written to bad.script when not empty or `empty_script`
  std::vector<std::string> args;  // run in a fresh folder; "bad.script" names the script
  bool empty_script = false;
};

// Lets GoogleTest print a case by its name instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const BadInput& c) { return out << c.name; }

// Lists the names in a folder without "." and "..". A folder that cannot be opened gives an empty
// set, the same as an empty folder.
std::set<std::string> Files_in(const std::string& folder) {
  std::set<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.insert(name);
    }
    ::closedir(dir);
  }
  return names;
}

// A folder nobody may write in: root writes through mode bits, but not into /proc.
std::string Unwritable_folder(const std::string& inside) {
  if (::geteuid() == 0) return "/proc";
  // Mode 0555 allows listing and entering but not creating files. If the folder is there already,
  // mkdir fails, which is ignored, and the same path is returned.
  const std::string folder = inside + "/locked";
  ::mkdir(folder.c_str(), 0555);
  return folder;
}

class BadInputTable : public testing::TestWithParam<BadInput> {};

// Prepares a fresh folder with the case's files, runs the simulator in it, and then checks the
// exit status, both output streams and the folder's contents.
TEST_P(BadInputTable, IsRefusedInOneLineWithStatus2AndNoFile) {
  const BadInput& c = GetParam();
  const std::string folder = test::temp_folder();
  std::string script = c.script;
  const std::string::size_type locked = script.find("LOCKED");
  // 6 is the length of "LOCKED". One occurrence is replaced, so a script can name the folder once.
  if (locked != std::string::npos) script.replace(locked, 6, Unwritable_folder(folder));
  if (!script.empty() || c.empty_script) test::write_file(folder + "/bad.script", script);
  // A valid PNG of 10 by 10 pixels, 300 bytes at three per pixel, for the case that needs a
  // reference of the wrong size. It is written for the other cases too, where it does no harm.
  host::Image small{10, 10, std::vector<std::uint8_t>(300, 0)};
  std::string why;
  ASSERT_TRUE(host::write_png(folder + "/small.png", small, &why)) << why;
  const std::set<std::string> before = Files_in(folder);

  // A copy, because the table's own entry is const and the folder's path is known just now.
  std::vector<std::string> args = c.args;
  for (std::string& arg : args) {
    const std::string::size_type at = arg.find("LOCKED");
    if (at != std::string::npos) arg.replace(at, 6, Unwritable_folder(folder));
  }
  test::RunOptions options;
  options.cwd = folder;
  const test::Run run = test::run_plenvik(args, options);

  EXPECT_EQ(run.status, 2) << run.err;
  const std::vector<std::string> lines = test::lines(run.err);
  EXPECT_EQ(lines.size(), 1u) << run.err;
  // EXPECT_EQ does not stop the test, so the list can still be empty here and lines[0] would not
  // exist.
  if (!lines.empty()) {
    EXPECT_FALSE(lines[0].empty());
  }
  EXPECT_EQ(run.out, "");
  std::set<std::string> after = Files_in(folder);
  after.erase("locked");
  EXPECT_EQ(after, before) << "a file was left behind";
  // For root, "LOCKED/out.png" becomes this path, which lies outside the folder that Files_in
  // looks at.
  EXPECT_FALSE(test::exists("/proc/out.png"));

  // rmdir removes empty folders alone, so the files go first, then "locked", then the folder
  // itself. Where "locked" was never made, its rmdir fails without effect.
  for (const std::string& name : after) ::unlink((folder + "/" + name).c_str());
  ::rmdir((folder + "/locked").c_str());
  ::rmdir(folder.c_str());
}

// Asks for a screenshot as well, so a script that ran in spite of its error could give itself away
// by leaving out.png.
std::vector<std::string> Script_run() {
  return {"--headless", "--events", "bad.script", "--screenshot", "out.png"};
}

// Many numbers lie just past a limit: 4294967296 is 2 to the 32nd, -2147483649 is one below the
// smallest signed 32-bit value, and 65536 needs 17 bits. Several scripts begin with a good "tap
// up", so the fault comes after a line that could have run. The binary script states its length, 7
// + 5 = 12 bytes, because its zero byte would otherwise end the string. Case names become part of
// the test names, so they must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Simulator, BadInputTable,
    testing::Values(
        BadInput{"empty_script", "", Script_run(), true},
        BadInput{"binary_script", std::string("tap up\n\x00\x01\x02\xff\xfe", 12), Script_run()},
        BadInput{"megabyte_line", "tap up\n" + std::string(1 << 20, '1') + "\n", Script_run()},
        BadInput{"key_past_32_bits", "press 4294967296\n", Script_run()},
        BadInput{"raw_word_past_32_bits", "raw 2 1 -2147483649\n", Script_run()},
        BadInput{"raw_type_past_16_bits", "raw 65536 0 0\n", Script_run()},
        BadInput{"unknown_key", "tap up\npress banana\n", Script_run()},
        BadInput{"unknown_command", "tap up\njump 3\n", Script_run()},
        BadInput{"type_with_a_letter", "type 1+x=\n", Script_run()},
        BadInput{"screenshot_in_missing_folder", "tap up\nscreenshot missing/shot.png\n",
                 {"--headless", "--events", "bad.script"}},
        BadInput{"screenshot_in_unwritable_folder", "tap up\nscreenshot LOCKED/shot.png\n",
                 {"--headless", "--events", "bad.script"}},
        BadInput{"option_screenshot_in_missing_folder", "",
                 {"--headless", "--type", "1+2=", "--screenshot", "missing/out.png"}},
        BadInput{"option_screenshot_in_unwritable_folder", "",
                 {"--headless", "--type", "1+2=", "--screenshot", "LOCKED/out.png"}},
        BadInput{"missing_reference_png", "expect-screen missing.png\n", Script_run()},
        BadInput{"reference_png_of_wrong_size", "expect-screen small.png\n", Script_run()},
        BadInput{"missing_script", "", {"--headless", "--events", "nowhere.script"}},
        BadInput{"firmware_garbage", "", {"--headless", "--firmware", "banana"}},
        BadInput{"firmware_too_many_parts", "", {"--headless", "--firmware", "1.0.4.0.1"}},
        BadInput{"firmware_past_32_bits", "", {"--headless", "--firmware", "0x1ffffffff"}},
        BadInput{"type_option_with_a_letter", "", {"--headless", "--type", "12a="}},
        BadInput{"gremlins_negative", "", {"--headless", "--gremlins", "-1"}},
        BadInput{"seed_garbage", "", {"--headless", "--gremlins", "10", "--seed", "x"}},
        BadInput{"empty_screenshot_path", "", {"--headless", "--type", "1=", "--screenshot", ""}},
        BadInput{"empty_animation_path", "", {"--headless", "--type", "1=", "--animation", ""}},
        BadInput{"empty_events_path", "", {"--headless", "--events", ""}},
        BadInput{"empty_report_path", "tap up\n",
                 {"--headless", "--events", "bad.script", "--report", "junit", ""}},
        BadInput{"empty_record_path", "", {"--record", ""}},
        BadInput{"empty_screenshot_in_script", "tap up\nscreenshot \"\"\n",
                 {"--headless", "--events", "bad.script"}},
        BadInput{"link_not_base64url", "", {"--headless", "--link", "#s=K6k+SFUw"}},
        BadInput{"link_without_script", "", {"--headless", "--link", "http://localhost:8000/#play=1"}},
        // A few kilobytes that would unpack to more than a mebibyte.
        BadInput{"link_past_the_bound", "",
                 {"--link", "#" + test::link_fields(std::string(2 << 20, '\n'))}},
        BadInput{"link_to_a_bad_script", "", {"--link", test::link_fields("tap up\njump 3\n")}},
        BadInput{"link_with_events", "tap up\n",
                 {"--events", "bad.script", "--link", test::link_fields("tap up\n")}},
        BadInput{"empty_link", "", {"--headless", "--link", ""}}),
    [](const testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

}  // namespace
