// The animation encoder: exact pixels and stored durations back from libwebp's demuxer,
// and the calls it refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/webp.h"
#include "tests/common/webp_frames.h"

namespace {

host::Image noise(int width, int height, std::uint32_t seed) {
  host::Image image;
  image.width = width;
  image.height = height;
  image.rgb.resize(static_cast<std::size_t>(width) * height * 3);
  for (auto& byte : image.rgb) {
    seed = seed * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(seed >> 24);
  }
  return image;
}

TEST(WebpAnimation, KeepsEveryPixelAndDurationAndMergesARepeatedPicture) {
  const host::Image a = noise(37, 23, 1), b = noise(37, 23, 2);
  host::Image c = a;
  c.rgb[5 * 37 * 3 + 7] ^= 1;  // one channel of one pixel off by one
  host::WebpAnimation animation(37, 23);
  std::string why;
  ASSERT_TRUE(animation.add(a, 0, &why)) << why;
  ASSERT_TRUE(animation.add(b, 300, &why)) << why;
  ASSERT_TRUE(animation.add(b, 450, &why)) << why;
  ASSERT_TRUE(animation.add(c, 1000, &why)) << why;
  ASSERT_TRUE(animation.add(a, 1000 + host::kWebpMaxFrameMs, &why)) << why;
  std::vector<std::uint8_t> file;
  ASSERT_TRUE(animation.finish(1000 + host::kWebpMaxFrameMs + 2000, &file, &why)) << why;

  test::DecodedAnimation decoded;
  ASSERT_TRUE(test::decode_animation(file, &decoded, &why)) << why;
  ASSERT_EQ(decoded.frames.size(), 4u);
  EXPECT_TRUE(decoded.frames[0].image == a);
  EXPECT_TRUE(decoded.frames[1].image == b);
  EXPECT_TRUE(decoded.frames[2].image == c);
  EXPECT_TRUE(decoded.frames[3].image == a);
  const std::vector<int> durations = {300, 700, static_cast<int>(host::kWebpMaxFrameMs), 2000};
  for (std::size_t i = 0; i < durations.size(); ++i) {
    EXPECT_EQ(decoded.frames[i].duration_ms, durations[i]) << "frame " << i;
    EXPECT_TRUE(decoded.frames[i].lossless);
  }
}

TEST(WebpAnimation, RefusesWhatItCannotStore) {
  const host::Image frame = noise(8, 8, 3);
  std::string why;
  {
    host::WebpAnimation animation(8, 8);
    EXPECT_FALSE(animation.add(noise(8, 9, 3), 0, &why));
    EXPECT_NE(why.find("8 x 9"), std::string::npos) << why;
  }
  struct Case {
    const char* what;
    std::int64_t second_start;
  };
  for (const Case& c : {Case{"same start", 100}, Case{"earlier start", 99},
                        Case{"longer than a frame holds", 100 + host::kWebpMaxFrameMs + 1}}) {
    host::WebpAnimation animation(8, 8);
    ASSERT_TRUE(animation.add(frame, 100, &why)) << why;
    EXPECT_FALSE(animation.add(frame, c.second_start, &why)) << c.what;
  }
  host::WebpAnimation empty(8, 8);
  std::vector<std::uint8_t> file;
  EXPECT_FALSE(empty.finish(100, &file, &why));
  EXPECT_TRUE(file.empty());
  host::WebpAnimation unended(8, 8);
  ASSERT_TRUE(unended.add(frame, 100, &why)) << why;
  EXPECT_FALSE(unended.finish(100, &file, &why)) << "the last frame would last 0 ms";
  host::WebpAnimation no_size(0, 8);
  EXPECT_FALSE(no_size.add(frame, 0, &why));
}

}  // namespace
