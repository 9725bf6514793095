// PNG files of images: round trip, and failures that leave no file behind.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/image.h"
#include "host/png.h"
#include "tests/common/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Writes generated images as PNG files into a temporary folder and reads them back. gradient()
// gives the same pixels for the same size, so an expected image can be made again instead of being
// kept. The failure tests compare the folder's names before and after, and require messages that
// name the file and the reason.
class Png : public test::TempFolderTest<> {
 protected:

  // Names in the folder, one per line, sorted.
  std::string listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    std::string out;
    for (const auto& n : names) out += n + "\n";
    return out;
  }

  static host::Image gradient(int width, int height) {
    host::Image image;
    image.width = width;
    image.height = height;
    image.rgb.resize(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < image.rgb.size(); ++i) {
      // The sum is cut to eight bits: byte 60 is 420 + 20 = 440, stored as 184. Neighbouring bytes
      // differ, so swapped channels or shifted rows would not go unnoticed.
      image.rgb[i] = static_cast<std::uint8_t>(i * 7 + i / 3);
    }
    return image;
  }

};

TEST_F(Png, RoundTripKeepsEveryPixel) {
  const host::Image image = gradient(288, 216);
  const std::string path = folder_ + "/screen.png";
  std::string why;
  ASSERT_TRUE(host::write_png(path, image, &why)) << why;
  host::Image back;
  ASSERT_TRUE(host::read_png(path, &back, &why)) << why;
  EXPECT_TRUE(back == image);
  EXPECT_EQ(listing(), "screen.png\n");
}

TEST_F(Png, OverwritesAnOlderFile) {
  const std::string path = folder_ + "/screen.png";
  std::string why;
  ASSERT_TRUE(host::write_png(path, gradient(10, 10), &why)) << why;
  ASSERT_TRUE(host::write_png(path, gradient(3, 5), &why)) << why;
  host::Image back;
  ASSERT_TRUE(host::read_png(path, &back, &why)) << why;
  EXPECT_TRUE(back == gradient(3, 5));
}

TEST_F(Png, FailedWritesSayWhyAndLeaveNothing) {
  std::ofstream(folder_ + "/plain-file") << "x";
  fs::create_directory(folder_ + "/a-folder");
  const std::string before = listing();
  // The last case claims 4 x 4 pixels, which need 48 bytes, but supplies 10. Empty and mismatched
  // images must be refused without a file being made.
  const struct {
    std::string path;
    host::Image image;
    const char* reason;
  } cases[] = {
      {folder_ + "/missing/screen.png", gradient(4, 4), "No such file or directory"},
      {folder_ + "/plain-file/screen.png", gradient(4, 4), "Not a directory"},
      {folder_ + "/a-folder", gradient(4, 4), "is a folder"},
      {folder_ + "/empty.png", host::Image{}, "empty"},
      {folder_ + "/short.png", host::Image{4, 4, std::vector<std::uint8_t>(10)}, "do not match"},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_FALSE(host::write_png(c.path, c.image, &why)) << c.path;
    EXPECT_NE(why.find(c.path), std::string::npos) << why;
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    EXPECT_EQ(listing(), before) << "after " << c.path;
  }
  // The listing does not look inside the folder, so this confirms that nothing was written there.
  EXPECT_TRUE(fs::is_empty(folder_ + "/a-folder"));
}

TEST_F(Png, UnreadableFilesAreRefused) {
  std::ofstream(folder_ + "/text.png") << "not a picture";
  const std::string whole = folder_ + "/whole.png";
  std::string why;
  ASSERT_TRUE(host::write_png(whole, gradient(64, 64), &why)) << why;
  fs::copy_file(whole, folder_ + "/cut.png");
  // Half of a valid file still begins with the PNG signature, so the failure has to be noticed
  // later, while reading on.
  fs::resize_file(folder_ + "/cut.png", fs::file_size(whole) / 2);
  for (const char* name : {"/missing.png", "/text.png", "/cut.png"}) {
    host::Image image;
    why.clear();
    EXPECT_FALSE(host::read_png(folder_ + name, &image, &why)) << name;
    // Adding one skips the slash that leads each name.
    EXPECT_NE(why.find(name + 1), std::string::npos) << why;
  }
}

TEST_F(Png, ASizeAskedForIsCheckedInTheHeaderBeforeDecoding) {
  const std::string path = folder_ + "/screen.png";
  std::string why;
  ASSERT_TRUE(host::write_png(path, gradient(30, 20), &why)) << why;
  int width = 0, height = 0;
  ASSERT_TRUE(host::read_png_size(path, &width, &height, &why)) << why;
  EXPECT_EQ(width, 30);
  EXPECT_EQ(height, 20);
  host::Image image;
  // The sides are swapped on purpose: both sizes have 600 pixels, so comparing the pixel count
  // alone would let this pass.
  EXPECT_FALSE(host::read_png(path, &image, &why, 20, 30));
  EXPECT_NE(why.find("30 x 20 pixels, not 20 x 30"), std::string::npos) << why;
  // A refusal leaves the caller's image untouched.
  EXPECT_EQ(image.width, 0);
  ASSERT_TRUE(host::read_png(path, &image, &why, 30, 20)) << why;
  EXPECT_TRUE(image == gradient(30, 20));
  // Being long enough, this text has to be refused for its content and not for its length.
  std::ofstream(folder_ + "/text.png") << "not a picture at all, long enough for a header";
  EXPECT_FALSE(host::read_png_size(folder_ + "/text.png", &width, &height, &why));
  EXPECT_NE(why.find("not a PNG file"), std::string::npos) << why;
}

}  // namespace
