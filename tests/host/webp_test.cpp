// The animation encoder: exact pixels and stored durations back from libwebp's demuxer,
// and the calls it refuses.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/output_file.h"
#include "host/webp.h"
#include "tests/common/noise_image.h"
#include "tests/common/temp_folder.h"
#include "tests/common/webp_frames.h"

namespace {

// Feeds pictures with start times to the encoder, closes the animation with an end time, and
// checks the outcome by decoding the bytes again. An add carries only a start, so a picture's
// duration follows from the next different picture or from the end time given to finish. The tests
// go from exact pixels and durations through refused input and output written straight to a file
// to repeats longer than one frame holds.
TEST(WebpAnimation, KeepsEveryPixelAndDurationAndMergesARepeatedPicture) {
  const host::Image a = test::noise_image(37, 23, 1), b = test::noise_image(37, 23, 2);
  host::Image c = a;
  // Index 562 is row 5, column 2, second channel, since 7 = 2 * 3 + 1. The last picture added is a
  // again, so a merge that overlooked this one bit would lose a frame.
  c.rgb[5 * 37 * 3 + 7] ^= 1;  // one channel of one pixel off by one
  host::WebpAnimation animation(37, 23);
  std::string why;
  ASSERT_TRUE(animation.add(a, 0, &why)) << why;
  ASSERT_TRUE(animation.add(b, 300, &why)) << why;
  // The repeat at 450 adds no frame: b runs from 300 until c starts at 1000, which makes 700 ms.
  ASSERT_TRUE(animation.add(b, 450, &why)) << why;
  ASSERT_TRUE(animation.add(c, 1000, &why)) << why;
  // The gap after c is exactly the longest a single frame may last, so it must still fit in one
  // frame.
  ASSERT_TRUE(animation.add(a, 1000 + host::kWebpMaxFrameMs, &why)) << why;
  std::vector<std::uint8_t> file;
  ASSERT_TRUE(animation.finish(1000 + host::kWebpMaxFrameMs + 2000, &file, &why)) << why;

  test::DecodedAnimation decoded;
  ASSERT_TRUE(test::decode_animation(file, &decoded, &why)) << why;
  // Five adds give four frames. This must hold before the frames are indexed below.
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
  const host::Image frame = test::noise_image(8, 8, 3);
  std::string why;
  {
    host::WebpAnimation animation(8, 8);
    // One row too many for the 8 x 8 animation. The message must name the size of the refused
    // picture.
    EXPECT_FALSE(animation.add(test::noise_image(8, 9, 3), 0, &why));
    EXPECT_NE(why.find("8 x 9"), std::string::npos) << why;
  }
  struct Case {
    const char* what;
    std::int64_t second_start;
  };
  // After a first start of 100 these give a first frame of 0 ms, of -1 ms, and of one ms over the
  // limit. The picture is the same both times, so the limit on the gap between two adds holds for
  // repeats too.
  for (const Case& c : {Case{"same start", 100}, Case{"earlier start", 99},
                        Case{"longer than a frame holds", 100 + host::kWebpMaxFrameMs + 1}}) {
    // A new encoder for each case, so that one refusal cannot influence the next.
    host::WebpAnimation animation(8, 8);
    ASSERT_TRUE(animation.add(frame, 100, &why)) << why;
    EXPECT_FALSE(animation.add(frame, c.second_start, &why)) << c.what;
  }
  // Without any picture there is nothing to finish, and the output must stay empty.
  host::WebpAnimation empty(8, 8);
  std::vector<std::uint8_t> file;
  EXPECT_FALSE(empty.finish(100, &file, &why));
  EXPECT_TRUE(file.empty());
  host::WebpAnimation unended(8, 8);
  ASSERT_TRUE(unended.add(frame, 100, &why)) << why;
  EXPECT_FALSE(unended.finish(100, &file, &why)) << "the last frame would last 0 ms";
  // The constructor returns no status, so a zero width is reported by the first add.
  host::WebpAnimation no_size(0, 8);
  EXPECT_FALSE(no_size.add(frame, 0, &why));
}

// The same frames written into a file as they come give the bytes kept in memory.
class WebpFile : public test::TempFolderTest<> {};

TEST_F(WebpFile, WrittenAsItGoesIsTheSameFile) {
  const host::Image a = test::noise_image(40, 30, 4), b = test::noise_image(40, 30, 5);
  // Two far pixels: a rectangle of the whole picture, stored as those two over the frame
  // before, the rest transparent.
  host::Image c = b;
  // Pixel x 1, y 1, first channel; the line after it changes pixel x 38, y 28, third channel.
  c.rgb[(1 * 40 + 1) * 3] ^= 0x80;
  c.rgb[(28 * 40 + 38) * 3 + 2] ^= 0x01;
  // Both encoders get the same calls, so their bytes can differ only through where the output
  // goes. The durations are 200, 200 and 2000 ms.
  const auto encode = [&](host::WebpAnimation& animation, std::vector<std::uint8_t>* file) {
    std::string why;
    EXPECT_TRUE(animation.add(a, 0, &why)) << why;
    EXPECT_TRUE(animation.add(b, 200, &why)) << why;
    EXPECT_TRUE(animation.add(c, 400, &why)) << why;
    EXPECT_TRUE(animation.finish(2400, file, &why)) << why;
  };
  std::vector<std::uint8_t> in_memory;
  host::WebpAnimation kept(40, 30);
  encode(kept, &in_memory);
  const std::string path = folder_ + "/a.webp";
  host::OutputFile out;
  std::string why;
  ASSERT_TRUE(out.open(path, &why)) << why;
  host::WebpAnimation written(40, 30);
  // Set before the first add, so that every frame of the animation goes to the file.
  written.write_to(&out);
  std::vector<std::uint8_t> none;
  encode(written, &none);
  ASSERT_TRUE(out.commit(&why)) << why;
  // The bytes went to the output file, so the vector passed to finish gets none.
  EXPECT_TRUE(none.empty());
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> from_file{std::istreambuf_iterator<char>(in), {}};
  EXPECT_TRUE(from_file == in_memory);
  test::DecodedAnimation decoded;
  ASSERT_TRUE(test::decode_animation(from_file, &decoded, &why)) << why;
  ASSERT_EQ(decoded.frames.size(), 3u);
  EXPECT_TRUE(decoded.frames[1].image == b);
  EXPECT_TRUE(decoded.frames[2].image == c);
  // The transparent pixels of the stored rectangle must not leave holes in the composed picture.
  EXPECT_TRUE(decoded.frames[2].opaque);
  // WebPData only points at the bytes, so from_file has to outlive the demuxer.
  WebPData data{from_file.data(), from_file.size()};
  WebPDemuxer* demux = WebPDemux(&data);
  ASSERT_NE(demux, nullptr);
  WebPIterator frame;
  // The demuxer numbers frames from 1, so 3 is c, which is decoded.frames[2] above.
  ASSERT_TRUE(WebPDemuxGetFrame(demux, 3, &frame));
  EXPECT_EQ(frame.blend_method, WEBP_MUX_BLEND);
  EXPECT_EQ(frame.width, 39);  // from x 0, the even corner before x 1, to x 38
  // The iterator has to be released before its demuxer is deleted.
  WebPDemuxReleaseIterator(&frame);
  WebPDemuxDelete(demux);
}

// A picture repeated for longer than one frame can hold goes on in frames that change
// nothing; the animation's length has no limit but the file's size (it once stopped at
// 2^31 ms, 24 days).
TEST(WebpAnimation, ARepeatLongerThanAFrameHoldsAndRunsPastTwentyFourDays) {
  const host::Image a = test::noise_image(16, 12, 6), b = test::noise_image(16, 12, 7);
  host::WebpAnimation animation(16, 12);
  std::string why;
  ASSERT_TRUE(animation.add(a, 0, &why)) << why;
  std::int64_t start = 0;
  for (int i = 0; i < 3; ++i) {
    start += host::kWebpMaxFrameMs;
    // Each gap is exactly the limit, so every add is accepted, although the merged picture lasts
    // far longer than one frame.
    ASSERT_TRUE(animation.add(a, start, &why)) << why;  // the same picture, merged
  }
  ASSERT_TRUE(animation.add(b, start + 1000, &why)) << why;
  std::vector<std::uint8_t> file;
  ASSERT_TRUE(animation.finish(start + 3000, &file, &why)) << why;
  test::DecodedAnimation decoded;
  ASSERT_TRUE(test::decode_animation(file, &decoded, &why)) << why;
  // Picture a lasts three full frames and 1000 ms more, which takes four frames; b is the fifth.
  ASSERT_EQ(decoded.frames.size(), 5u);
  std::int64_t shown = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(decoded.frames[i].image == a) << "frame " << i;
    shown += decoded.frames[i].duration_ms;
  }
  // Only the sum is checked, so the encoder is free in how it divides the time among the four
  // frames.
  EXPECT_EQ(shown, start + 1000);
  EXPECT_TRUE(decoded.frames[4].image == b);
  EXPECT_EQ(decoded.frames[4].duration_ms, 2000);

  host::WebpAnimation long_one(16, 12);
  std::int64_t at = 0;
  // Alternating pictures keep neighbours different, so nothing is merged.
  const host::Image* pictures[] = {&a, &b};
  // The loop ends once at has passed INT_MAX by a whole frame, so the last picture itself starts
  // at INT_MAX or later.
  for (int i = 0; at < std::int64_t{INT_MAX} + host::kWebpMaxFrameMs; ++i) {
    ASSERT_TRUE(long_one.add(*pictures[i % 2], at, &why)) << why;
    at += host::kWebpMaxFrameMs;
  }
  EXPECT_TRUE(long_one.finish(at, &file, &why)) << why;
}

}  // namespace
