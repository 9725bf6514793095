// The LCD's animation, decoded again with libwebp's demuxer: a frame for each display
// update and LCD switch, each the LCD as it then stood, shown by the documented rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/devices.h"
#include "host/display.h"
#include "host/glyphs.h"
#include "platform/em.h"
#include "sim/capture/capture.h"
#include "sim/script/script.h"
#include "sim/run/harness.h"
#include "sim/run/session.h"
#include "sim/run/trace.h"
#include "tests/common/noise_image.h"
#include "tests/common/threads.h"
#include "tests/common/webp_frames.h"

namespace {

struct Recorded {
  std::vector<std::uint8_t> file;
  // After each command: how many frames there were and the LCD's hash.
  std::vector<int> frames_after;
  std::vector<std::uint64_t> hash_after;
  std::uint64_t hash_before = 0;  // once the main screen is up
  std::uint64_t updates = 0;
  int captured = 0;
};

// With `reused`, on that recorder rather than a new one.
Recorded record(const std::string& text, const sim::CaptureSettings& settings = {},
                sim::LcdRecorder* reused = nullptr) {
  Recorded out;
  std::string why;
  EXPECT_TRUE(sim::ensure_font("DejaVu Sans", &why)) << why;
  sim::Script script;
  std::istringstream in(text);
  EXPECT_TRUE(sim::parse_script(in, "test", &script, &why)) << why;
  sim::LcdRecorder fresh;
  sim::LcdRecorder& recorder = reused != nullptr ? *reused : fresh;
  EXPECT_TRUE(recorder.start(settings, true, &why)) << why;
  sim::Session session;
  EXPECT_TRUE(session.start(&why)) << why;
  session.settle();
  out.hash_before = sim::image_hash(host::display::lcd_image());
  for (const sim::Command& command : script.commands) {
    EXPECT_TRUE(session.execute(command).ok()) << command.where();
    session.settle();
    out.frames_after.push_back(recorder.frames());
    out.hash_after.push_back(sim::image_hash(host::display::lcd_image()));
  }
  EXPECT_TRUE(session.stop(&why)) << why;
  out.updates = host::display::update_count();
  out.captured = recorder.frames();
  EXPECT_TRUE(recorder.finish(&out.file, &why)) << why;
  return out;
}

test::DecodedAnimation decode(const std::vector<std::uint8_t>& file) {
  test::DecodedAnimation animation;
  std::string why;
  EXPECT_TRUE(test::decode_animation(file, &animation, &why)) << why;
  return animation;
}

// One capture at most per line, so that every frame is checked against the LCD: the
// LCD switched off and on (arrows move the highlight in the dark meanwhile), a Clear
// that redraws an empty line unchanged, an evaluation.
const char* const kEveryFrame =
    "tap right\n"
    "tap select\n"
    "tap lcd\n"
    "tap left\n"
    "tap lcd\n"
    "tap clear\n"
    "tap clear\n"
    "tap down\n"
    "tap select\n";

TEST(Animation, EachUpdateAndSwitchIsCapturedAndAFrameShowsTheLcdOfThatMoment) {
  const Recorded run = record(kEveryFrame);
  const test::DecodedAnimation animation = decode(run.file);
  EXPECT_EQ(animation.width, 288);
  EXPECT_EQ(animation.height, 216);
  EXPECT_EQ(animation.loop_count, 0);
  // Start: the background pushed while the LCD is still off, the LCD switched on, the
  // start-up screen, the main screen; then a capture for each line.
  EXPECT_EQ(run.updates, 10u);
  EXPECT_EQ(run.captured, static_cast<int>(run.updates) + 1 + 2);
  const std::vector<int> expected_captures = {5, 6, 7, 8, 9, 10, 11, 12, 13};
  EXPECT_EQ(run.frames_after, expected_captures);

  // Captures that left the LCD as it was (an arrow in the dark, the second Clear) go
  // into the frame before: the frames are the LCD's pictures in turn.
  std::vector<std::uint64_t> pictures = {run.hash_before};
  for (std::uint64_t hash : run.hash_after) {
    if (hash != pictures.back()) pictures.push_back(hash);
  }
  ASSERT_EQ(animation.frames.size(), 3 + pictures.size());
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    EXPECT_EQ(sim::image_hash(animation.frames[3 + i].image), pictures[i]) << "frame " << 3 + i;
  }
  const auto& dark = animation.frames[0].image.rgb;
  EXPECT_EQ(std::count(dark.begin(), dark.end(), 0), static_cast<long>(dark.size()));
  EXPECT_NE(animation.frames[1].image.rgb, dark) << "the background the LCD switched on to";
  EXPECT_NE(animation.frames[2].image.rgb, animation.frames[1].image.rgb) << "start-up screen";
  EXPECT_EQ(animation.frames[6].image.rgb, dark) << "switched off, the highlight moved in the dark";

  // No waits: every capture counts the minimum, the start-up screen its pause; the
  // merged frames count two captures.
  const std::vector<int> durations = {200, 200, 1300, 200, 200, 200, 400, 200, 400, 200, 2000};
  std::vector<int> shown;
  for (const auto& frame : animation.frames) {
    shown.push_back(frame.duration_ms);
    EXPECT_TRUE(frame.lossless);
    EXPECT_TRUE(frame.opaque);
  }
  EXPECT_EQ(shown, durations);
}

TEST(Animation, FramesLastUntilTheNextButNeverLessThanTheMinimumAndTheLastIsHeld) {
  const Recorded run = record(
      "tap right\n"
      "wait 500\n"
      "tap right\n"
      "wait 50\n"
      "tap left\n"
      "wait 86400000\n"
      "tap left\n");
  const test::DecodedAnimation animation = decode(run.file);
  // dark, switched on and start-up screen at 0 ms; main screen at 1300 ms, then the
  // taps at 1300, 1800, 1850 and a day later.
  const std::vector<int> expected = {200, 200, 1300, 200, 500, 200, 16777215, 2000};
  std::vector<int> durations;
  for (const auto& frame : animation.frames) durations.push_back(frame.duration_ms);
  EXPECT_EQ(durations, expected);
  const std::vector<std::int64_t> rule =
      sim::frame_durations({0, 0, 0, 1300, 1300, 1800, 1850, 1850 + 86400000LL});
  EXPECT_EQ(std::vector<std::int64_t>(expected.begin(), expected.end()), rule);
}

TEST(Animation, TheSameRunGivesTheSameBytes) {
  const Recorded first = record(kEveryFrame);
  const Recorded second = record(kEveryFrame);
  ASSERT_FALSE(first.file.empty());
  EXPECT_EQ(first.file, second.file);
}

TEST(Animation, ZoomRepeatsEveryPixelAndTheKeyBandLeavesTheLcdExact) {
  // No two pictures alike in a row, so that both animations have a frame per capture.
  const char* const script = "tap right\ntap select\ntap lcd\ntap lcd\ntap down\n";
  const Recorded plain = record(script);
  sim::CaptureSettings settings;
  settings.zoom = 3;
  settings.keys = true;
  const Recorded banded = record(script, settings);
  const test::DecodedAnimation small = decode(plain.file);
  const test::DecodedAnimation big = decode(banded.file);
  ASSERT_EQ(small.frames.size(), 9u);
  ASSERT_EQ(big.frames.size(), small.frames.size());
  EXPECT_EQ(big.width, 288 * 3);
  EXPECT_EQ(big.height, (216 + sim::kKeyBandHeight) * 3);
  for (std::size_t f = 0; f < small.frames.size(); ++f) {
    const host::Image& lcd = small.frames[f].image;
    const host::Image& zoomed = big.frames[f].image;
    int differing = 0;
    for (int y = 0; y < 216 * 3; ++y) {
      for (int x = 0; x < 288 * 3; ++x) {
        const std::size_t at = (static_cast<std::size_t>(y) * zoomed.width + x) * 3;
        const std::size_t from = (static_cast<std::size_t>(y / 3) * lcd.width + x / 3) * 3;
        if (!std::equal(&zoomed.rgb[at], &zoomed.rgb[at] + 3, &lcd.rgb[from])) ++differing;
      }
    }
    EXPECT_EQ(differing, 0) << "frame " << f;
  }
  // The band: empty at the start, then a name for each key, different for different keys.
  auto band = [&big](std::size_t f) {
    const auto& rgb = big.frames[f].image.rgb;
    return std::vector<std::uint8_t>(rgb.begin() + 288 * 3 * 216 * 3 * 3, rgb.end());
  };
  const std::vector<std::uint8_t> blank = band(0);
  EXPECT_TRUE(std::all_of(blank.begin(), blank.end(), [&](std::uint8_t b) { return b == blank[0]; }));
  EXPECT_EQ(band(1), blank) << "the start switched the LCD on, not its key";
  EXPECT_EQ(band(3), blank) << "the main screen came from no key";
  EXPECT_NE(band(4), blank) << "right";
  EXPECT_NE(band(5), band(4)) << "select 6 is not right";
  EXPECT_NE(band(6), blank) << "lcd";
  EXPECT_NE(band(6), band(4));
  EXPECT_EQ(band(7), band(6)) << "lcd again";
  EXPECT_NE(band(8), band(4)) << "down is not right";
}

// A recorder started again (the window starts one for each recording) records as a new
// one would: nothing of the settings, frames or file of the recording before remains.
TEST(Animation, ARecorderStartedAgainRecordsAsANewOne) {
  const char* const script = "tap right\ntap select\n";
  const Recorded fresh = record(script);
  sim::LcdRecorder recorder;
  sim::CaptureSettings banded;
  banded.zoom = 2;
  banded.keys = true;
  const Recorded first = record(script, banded, &recorder);
  EXPECT_EQ(decode(first.file).height, (216 + sim::kKeyBandHeight) * 2);
  const Recorded again = record(script, {}, &recorder);
  EXPECT_EQ(again.captured, fresh.captured);
  EXPECT_EQ(again.file, fresh.file);
}

TEST(Animation, ARecorderRefusesWhatItCannotDo) {
  std::string why;
  std::vector<std::uint8_t> file;
  sim::LcdRecorder recorder;
  EXPECT_EQ(recorder.frames(), 0);
  EXPECT_FALSE(recorder.finish(&file, &why));
  EXPECT_EQ(why, "not recording");
  for (int zoom : {0, sim::kMaxAnimationZoom + 1}) {
    sim::CaptureSettings settings;
    settings.zoom = zoom;
    EXPECT_FALSE(recorder.start(settings, true, &why)) << zoom;
    EXPECT_EQ(why, "the zoom must be 1 to 8");
    EXPECT_FALSE(recorder.recording());
  }
  sim::CaptureSettings largest;
  largest.zoom = sim::kMaxAnimationZoom;
  ASSERT_TRUE(recorder.start(largest, true, &why)) << why;
  EXPECT_TRUE(recorder.recording());
  EXPECT_FALSE(recorder.start({}, true, &why));
  EXPECT_EQ(why, "already recording");
  EXPECT_FALSE(recorder.finish(&file, &why)) << "no update came";
  EXPECT_EQ(why, "the LCD showed nothing to record");
  EXPECT_FALSE(recorder.recording());
  EXPECT_TRUE(file.empty());
}

// Started on a running application, the first frame is the LCD as it stands; the key
// after it is named by its own name.
TEST(Animation, StartedDuringARunTheFirstFrameIsTheLcdAsItStands) {
  std::string why;
  ASSERT_TRUE(sim::ensure_font("DejaVu Sans", &why)) << why;
  sim::Script script;
  std::istringstream in("tap right\ntap down\n");
  ASSERT_TRUE(sim::parse_script(in, "test", &script, &why)) << why;
  sim::Session session;
  ASSERT_TRUE(session.start(&why)) << why;
  session.settle();
  ASSERT_TRUE(session.execute(script.commands[0]).ok());
  session.settle();
  const host::Image before = host::display::lcd_image();
  sim::LcdRecorder recorder;
  sim::CaptureSettings settings;
  settings.keys = true;
  ASSERT_TRUE(recorder.start(settings, false, &why)) << why;
  EXPECT_EQ(recorder.frames(), 1);
  ASSERT_TRUE(session.execute(script.commands[1]).ok());
  session.settle();
  const host::Image after = host::display::lcd_image();
  ASSERT_TRUE(session.stop(&why)) << why;
  EXPECT_EQ(recorder.frames(), 2);
  std::vector<std::uint8_t> file;
  ASSERT_TRUE(recorder.finish(&file, &why)) << why;
  const test::DecodedAnimation animation = decode(file);
  ASSERT_EQ(animation.frames.size(), 2u);
  const auto glyphs = host::open_glyph_source(sim::font_pattern(), &why);
  ASSERT_NE(glyphs, nullptr) << why;
  EXPECT_TRUE(animation.frames[0].image == sim::compose_frame(before, 1, glyphs.get(), ""));
  EXPECT_TRUE(animation.frames[1].image == sim::compose_frame(after, 1, glyphs.get(), "down"));
}

// The application's end changes nothing on the LCD: a recording started during a run
// that sees no key holds the one frame it started with.
TEST(Animation, StartedDuringARunAndEndedAtOnceItHoldsOneFrame) {
  std::string why;
  ASSERT_TRUE(sim::ensure_font("DejaVu Sans", &why)) << why;
  sim::Session session;
  ASSERT_TRUE(session.start(&why)) << why;
  session.settle();
  const host::Image lcd = host::display::lcd_image();
  sim::LcdRecorder recorder;
  ASSERT_TRUE(recorder.start({}, false, &why)) << why;
  ASSERT_TRUE(session.stop(&why)) << why;
  EXPECT_EQ(recorder.frames(), 1);
  std::vector<std::uint8_t> file;
  ASSERT_TRUE(recorder.finish(&file, &why)) << why;
  const test::DecodedAnimation animation = decode(file);
  ASSERT_EQ(animation.frames.size(), 1u);
  EXPECT_TRUE(animation.frames[0].image == lcd);
  EXPECT_EQ(animation.frames[0].duration_ms, sim::kLastFrameMs);
}

// The encoder waits for frames between them; the finish wakes it even when it has gone to
// wait with nothing left to encode. The test finishes only once the encoder's thread waits
// after its one frame (or after a generous time, against a hang only).
TEST(Animation, AFinishWakesAnEncoderThatWaitsForFrames) {
  std::string why;
  sim::Session session;
  ASSERT_TRUE(session.start(&why)) << why;
  session.settle();
  ASSERT_TRUE(session.stop(&why)) << why;
  const std::set<long> before = test::thread_ids();
  sim::LcdRecorder recorder;
  ASSERT_TRUE(recorder.start({}, false, &why)) << why;
  std::set<long> encoder = test::thread_ids();
  for (const long id : before) encoder.erase(id);
  ASSERT_FALSE(encoder.empty()) << "the recorder encodes on a thread of its own";
  const auto waits = [&encoder] {
    return std::all_of(encoder.begin(), encoder.end(), [](long id) { return test::in_futex(id); });
  };
  test::spin_until(waits);
  std::mutex mutex;
  std::condition_variable changed;
  bool finished = false;
  std::vector<std::uint8_t> file;
  std::thread finishing([&] {
    const bool ok = recorder.finish(&file, &why);
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_TRUE(ok) << why;
    finished = true;
    changed.notify_all();
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    if (!changed.wait_for(lock, std::chrono::seconds(60), [&] { return finished; })) {
      // Its thread cannot be joined: the process ends here, failed.
      std::fprintf(stderr, "the finish did not return: its encoder was never woken\n");
      std::_Exit(1);
    }
  }
  finishing.join();
  EXPECT_EQ(decode(file).frames.size(), 1u);
}

// A recorder dropped while it records stops listening: the run goes on without it.
TEST(Animation, ARecorderDroppedWhileRecordingLetsTheRunGoOn) {
  std::string why;
  ASSERT_TRUE(sim::ensure_font("DejaVu Sans", &why)) << why;
  sim::Script script;
  std::istringstream in("tap right\n");
  ASSERT_TRUE(sim::parse_script(in, "test", &script, &why)) << why;
  sim::Session session;
  {
    sim::LcdRecorder recorder;
    ASSERT_TRUE(recorder.start({}, true, &why)) << why;
    ASSERT_TRUE(session.start(&why)) << why;
    session.settle();
    EXPECT_GT(recorder.frames(), 0);
  }
  EXPECT_TRUE(session.execute(script.commands[0]).ok());
  session.settle();
  EXPECT_TRUE(session.stop(&why)) << why;
}

// The LCD key as the first key the application gets is named too.
TEST(Animation, TheLcdKeyFirstIsNamedInTheBand) {
  sim::CaptureSettings settings;
  settings.keys = true;
  const Recorded run = record("tap lcd\n", settings);
  const test::DecodedAnimation animation = decode(run.file);
  ASSERT_EQ(animation.frames.size(), 5u);
  host::Image dark;
  dark.width = 288;
  dark.height = 216;
  dark.rgb.assign(288 * 216 * 3, 0);
  std::string why;
  const auto glyphs = host::open_glyph_source(sim::font_pattern(), &why);
  ASSERT_NE(glyphs, nullptr) << why;
  EXPECT_TRUE(animation.frames[4].image == sim::compose_frame(dark, 1, glyphs.get(), "lcd"));
}

// The window posts its keys without settling first, so the LCD key can be the first record
// the application reads; it is still named.
TEST(Animation, TheLcdKeyAsTheFirstRecordReadIsNamedInTheBand) {
  std::string why;
  ASSERT_TRUE(sim::ensure_font("DejaVu Sans", &why)) << why;
  sim::CaptureSettings settings;
  settings.keys = true;
  sim::LcdRecorder recorder;
  ASSERT_TRUE(recorder.start(settings, true, &why)) << why;
  sim::Session session;
  ASSERT_TRUE(session.start(&why)) << why;
  ASSERT_TRUE(session.post_event(kEMEventButton, 1, kEMButtonLcd));
  ASSERT_TRUE(session.post_event(kEMEventButton, 0, kEMButtonLcd));
  session.settle();
  ASSERT_FALSE(host::lcd::enabled());
  ASSERT_TRUE(session.stop(&why)) << why;
  std::vector<std::uint8_t> file;
  ASSERT_TRUE(recorder.finish(&file, &why)) << why;
  const test::DecodedAnimation animation = decode(file);
  ASSERT_FALSE(animation.frames.empty());
  host::Image dark;
  dark.width = 288;
  dark.height = 216;
  dark.rgb.assign(288 * 216 * 3, 0);
  const auto glyphs = host::open_glyph_source(sim::font_pattern(), &why);
  ASSERT_NE(glyphs, nullptr) << why;
  EXPECT_TRUE(animation.frames.back().image == sim::compose_frame(dark, 1, glyphs.get(), "lcd"));
}

// Without the font the band's names are drawn in, a recording with keys is refused, with
// the reason. In a process of its own, whose first font asked for is one that is missing.
TEST(AnimationDeathTest, WithoutItsFontARecordingWithKeysIsRefused) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::string why;
        sim::ensure_font("/nonexistent/plenvik-test.ttf", &why);
        sim::LcdRecorder recorder;
        sim::CaptureSettings settings;
        settings.keys = true;
        why.clear();
        const bool started = recorder.start(settings, true, &why);
        std::fprintf(stderr, "started %d: %s\n", started, why.c_str());
        std::fflush(stderr);
        std::_Exit(started || recorder.recording() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "started 0: cannot open the font file /nonexistent/plenvik-test.ttf");
}

// Glyphs whose every pixel is known: each character a cell `advance` wide whose coverage
// ramps along the row and the column, through every value from 0 to 255.
class RampGlyphs : public host::GlyphSource {
 public:
  explicit RampGlyphs(int advance) : advance_(advance) {}
  int ascent(int size) const override { return size; }
  int advance(unsigned char, int) override { return advance_; }
  void render(unsigned char byte, int size, int width, bool,
              std::vector<std::uint8_t>* coverage) override {
    coverage->resize(static_cast<std::size_t>(size) * width);
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < width; ++x) {
        (*coverage)[static_cast<std::size_t>(y) * width + x] =
            static_cast<std::uint8_t>(byte + 37 * y + 11 * x);
      }
    }
  }

 private:
  int advance_;
};

host::Image noise(int width, int height) { return test::noise_image(width, height, 11); }

// Every pixel of a composed frame: the LCD's pixel repeated zoom x zoom; under it a band
// 20 rows a zoom of grey 32, holding the label's line 14 rows a zoom tall, 6 columns a zoom
// from the left, 3 rows a zoom from the band's top, cut at the frame's right side, its ink
// mixing the grey with 240 in proportion to the coverage, rounded to nearest.
TEST(Animation, AComposedFrameIsTheZoomedLcdOverTheBandWithItsLabel) {
  struct Case {
    int zoom;
    int lcd_width, lcd_height;
    int advance;  // of the label's glyphs, 0 for no band
    std::string label;
  };
  const Case cases[] = {
      {1, 288, 216, 9, "select 7"},
      {2, 40, 6, 13, "abcdefg"},  // the line is wider than the frame
      {3, 17, 5, 0, ""},
      {1, 30, 4, 7, ""},  // an empty label leaves the band grey
  };
  for (const Case& c : cases) {
    const host::Image lcd = noise(c.lcd_width, c.lcd_height);
    RampGlyphs glyphs(c.advance);
    const host::Image frame =
        sim::compose_frame(lcd, c.zoom, c.advance > 0 ? &glyphs : nullptr, c.label);
    const int band = c.advance > 0 ? sim::kKeyBandHeight * c.zoom : 0;
    ASSERT_EQ(frame.width, c.lcd_width * c.zoom) << c.label;
    ASSERT_EQ(frame.height, c.lcd_height * c.zoom + band) << c.label;
    ASSERT_EQ(frame.rgb.size(), static_cast<std::size_t>(frame.width) * frame.height * 3);
    const int size = 14 * c.zoom, top = c.lcd_height * c.zoom + 3 * c.zoom, left = 6 * c.zoom;
    const int line_width = static_cast<int>(c.label.size()) * c.advance;
    int differing = 0;
    for (int y = 0; y < frame.height; ++y) {
      for (int x = 0; x < frame.width; ++x) {
        int expected[3];
        if (y < c.lcd_height * c.zoom) {
          for (int k = 0; k < 3; ++k) {
            expected[k] = lcd.rgb[(static_cast<std::size_t>(y / c.zoom) * lcd.width + x / c.zoom) * 3 + k];
          }
        } else {
          int ink = 0;
          if (y >= top && y < top + size && x >= left && x < left + line_width) {
            const int column = x - left;
            ink = static_cast<std::uint8_t>(c.label[column / c.advance] + 37 * (y - top) +
                                            11 * (column % c.advance));
          }
          for (int& v : expected) v = (32 * (255 - ink) + 240 * ink + 127) / 255;
        }
        const std::uint8_t* pixel = &frame.rgb[(static_cast<std::size_t>(y) * frame.width + x) * 3];
        if (pixel[0] != expected[0] || pixel[1] != expected[1] || pixel[2] != expected[2]) {
          if (++differing <= 3) {
            ADD_FAILURE() << "zoom " << c.zoom << " \"" << c.label << "\" at " << x << "," << y
                          << ": " << +pixel[0] << " for " << expected[0];
          }
        }
      }
    }
    EXPECT_EQ(differing, 0) << "zoom " << c.zoom << " \"" << c.label << "\"";
  }
}

TEST(Animation, KeyLabelsNameTheButtonAndWhatSelectEntered) {
  EXPECT_EQ(sim::key_label(0, '5'), "");
  EXPECT_EQ(sim::key_label(20, '5'), "right");
  EXPECT_EQ(sim::key_label(11, '7'), "select 7");
  EXPECT_EQ(sim::key_label(23, '-'), "select2 -");
  EXPECT_EQ(sim::key_label(1, '\0'), "lcd");
  EXPECT_EQ(sim::key_label(11, '\0'), "select") << "off the keypad";
  EXPECT_EQ(sim::key_label(77, '5'), "key 77");
}

}  // namespace
