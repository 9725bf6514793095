// The host's graphics service: handles, palette, rectangles, display updates.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <set>
#include <string>
#include <thread>

#include "host/devices.h"
#include "host/display.h"
#include "host/glyphs.h"
#include "host/notify.h"
#include "host/port.h"
#include "platform/gmn.h"
#include "platform/lm.h"

namespace {

constexpr int kWidth = host::display::kDefaultWidth;
constexpr int kHeight = host::display::kDefaultHeight;

// Channels are int and not bytes so that a test can start from {-1, -1, -1}, a value that no pixel
// can have.
struct Rgb {
  int r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

Rgb at(const host::Image& image, int x, int y) {
  // Rows are packed without padding, three bytes to a pixel: in an image 288 wide, pixel (5, 2)
  // starts at byte (2 * 288 + 5) * 3 = 1743. The coordinates are not checked and must lie inside
  // the image.
  const std::uint8_t* p = &image.rgb[(static_cast<std::size_t>(y) * image.width + x) * 3];
  return {p[0], p[1], p[2]};
}

// Pixels of `image` that are not `colour`.
int others(const host::Image& image, Rgb color) {
  // A result of 0 means the whole image has that one colour, which is how most tests check a full
  // fill.
  int n = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) n += at(image, x, y) == color ? 0 : 1;
  }
  return n;
}

// Gives each test a freshly reset display and one settings object with colours in slots 3 and 4.
// The literals {200, 100, 50} and {10, 20, 30} in the expectations are those two slots.
class Gmn : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes first because a reset forgets existing settings; a handle created before it would be
    // refused afterwards.
    host::display::reset();
    port_ = GMNGetDisplayPort();
    ASSERT_EQ(GMNCreateSettings(0, &settings_), 0);
    ASSERT_NE(settings_, 0);
    install(3, 200, 100, 50);
    install(4, 10, 20, 30);
  }

  void install(int32_t slot, int r, int g, int b) {
    // The leading 1 is the kind of colour record that GMNSetColor accepts; a record with 2 there
    // is refused.
    const GMNColor color = {1, static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                             static_cast<uint8_t>(b), 0};
    ASSERT_EQ(GMNSetColor(settings_, slot, &color), 0);
  }

  // Returns the drawing call's status, so a test can check a refusal as well as the pixels.
  int fill(int32_t x, int32_t y, int32_t w, int32_t h, int32_t slot) {
    return fill_in(settings_, x, y, w, h, slot);
  }
  int fill_in(GMNSettings settings, int32_t x, int32_t y, int32_t w, int32_t h, int32_t slot) {
    GMNRectangle rectangle;
    GMNSetRectangle(&rectangle, x, y, w, h);
    // The same slot is passed as foreground and background, so the filled area has one colour
    // whichever of the two the service paints with.
    return GMNDrawRectangle(port_, settings, slot, slot, &rectangle);
  }

  host::Image shown() {
    // Drawing reaches only the back buffer. The update is what brings it to the front buffer, and
    // skipping it would return the previous frame.
    GMNUpdateDisplayPort();
    return host::display::front_buffer();
  }

  // 0 is not a valid settings handle, so a failed SetUp() cannot leave settings_ looking usable.
  GMNPort port_ = 0;
  GMNSettings settings_ = 0;
};

TEST_F(Gmn, PortHasTheDefaultSize) {
  GMNDimensions dimensions = {0, 0};
  ASSERT_EQ(GMNGetPortDimensions(port_, &dimensions), 0);
  EXPECT_EQ(dimensions.width, 288);
  EXPECT_EQ(dimensions.height, 216);
  // A port handle other than the one handed out is refused, as is a null result pointer.
  EXPECT_NE(GMNGetPortDimensions(port_ + 1, &dimensions), 0);
  EXPECT_NE(GMNGetPortDimensions(port_, nullptr), 0);
}

struct Clip {
  int32_t x, y, w, h;
  int x0, y0, x1, y1;  // the pixels expected filled: [x0, x1) x [y0, y1), none if empty
};

class RectangleClip : public Gmn, public ::testing::WithParamInterface<Clip> {};

TEST_P(RectangleClip, FillsExactlyThePartInThePort) {
  const Clip& c = GetParam();
  // The status is ignored on purpose: the cases include empty and wholly outside rectangles, and
  // only the pixels are compared.
  fill(c.x, c.y, c.w, c.h, 3);
  const host::Image image = shown();
  int wrong = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const bool inside = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
      // Pixels outside must still be black from the reset, so drawing too much counts as wrong
      // just like drawing too little.
      const Rgb expected = inside ? Rgb{200, 100, 50} : Rgb{0, 0, 0};
      wrong += at(image, x, y) == expected ? 0 : 1;
    }
  }
  EXPECT_EQ(wrong, 0);
}

// Each case gives the rectangle asked for, then the edges left after clipping. {0, 185, 300, 32}
// would reach 300 and 217 and is cut to 288 and 216. {100, 100, INT32_MAX, INT32_MAX} has right
// and bottom edges that do not fit in 32 bits, so they must not wrap to negative. INT32_MIN +
// INT32_MAX is -1, which leaves nothing in the port, and {-5, -5, 5, 5} ends at 0, which is
// exclusive and so empty too.
INSTANTIATE_TEST_SUITE_P(
    Rectangles, RectangleClip,
    ::testing::Values(Clip{10, 20, 30, 40, 10, 20, 40, 60},
                      Clip{-5, 10, 20, 5, 0, 10, 15, 15},
                      Clip{0, 185, 300, 32, 0, 185, 288, 216},
                      Clip{280, -3, 50, 10, 280, 0, 288, 7},
                      Clip{287, 215, 1, 1, 287, 215, 288, 216},
                      Clip{100, 100, INT32_MAX, INT32_MAX, 100, 100, 288, 216},
                      Clip{-1000, -1000, INT32_MAX, INT32_MAX, 0, 0, 288, 216},
                      Clip{INT32_MAX, 0, INT32_MAX, 10, 0, 0, 0, 0},
                      Clip{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0, 0, 0, 0},
                      Clip{50, 50, -10, 20, 0, 0, 0, 0}, Clip{50, 50, 10, -20, 0, 0, 0, 0},
                      Clip{50, 50, 0, 5, 0, 0, 0, 0}, Clip{288, 0, 5, 5, 0, 0, 0, 0},
                      Clip{0, 216, 5, 5, 0, 0, 0, 0}, Clip{-5, -5, 5, 5, 0, 0, 0, 0}));

TEST_F(Gmn, ServiceSlotsAreBlackAndWhiteBeforeAnythingIsInstalled) {
  // Black comes second because the port is already black after a reset; filling it white first
  // makes the black fill visible.
  fill(0, 0, kWidth, kHeight, kGMNSlotWhite);
  EXPECT_EQ(others(shown(), {255, 255, 255}), 0);
  fill(0, 0, kWidth, kHeight, kGMNSlotBlack);
  EXPECT_EQ(others(shown(), {0, 0, 0}), 0);
}

TEST_F(Gmn, InstalledSlotDrawsItsColorAndCanBeReplaced) {
  install(7, 0, 0, 100);
  fill(0, 0, kWidth, kHeight, 7);
  EXPECT_EQ(others(shown(), {0, 0, 100}), 0);
  // Installing into a used slot replaces its colour for later drawing, with no need for new
  // settings.
  install(7, 1, 2, 3);
  fill(0, 0, kWidth, kHeight, 7);
  EXPECT_EQ(others(shown(), {1, 2, 3}), 0);
}

TEST_F(Gmn, UnknownSlotsDrawNothingAndCorruptNothing) {
  const GMNColor red = {1, 255, 0, 0, 0};
  // These can never be installed. The longer list below adds 5 and 15, which are valid slots that
  // simply hold no colour yet.
  const int32_t refused[] = {0, -1, 16, 1000, INT32_MIN, INT32_MAX};
  for (int32_t slot : refused) EXPECT_NE(GMNSetColor(settings_, slot, &red), 0) << slot;
  const int32_t unknown[] = {0, -1, 5, 15, 16, 1000, INT32_MIN, INT32_MAX};
  // Covers the port with a known colour first, so that a stray pixel from any of the refused calls
  // shows up in the check after the loop.
  fill(0, 0, kWidth, kHeight, 3);
  for (int32_t slot : unknown) {
    EXPECT_NE(fill(0, 0, kWidth, kHeight, slot), 0) << slot;
    GMNPoint point;
    GMNSetPoint(&point, 10, 40);
    // The bad slot is tried as the text's foreground and then as its background, each time beside
    // a slot that is installed, so that either one alone must cause the refusal.
    EXPECT_NE(GMNDrawText(port_, settings_, slot, 3, "88", 2, &point, 0), 0) << slot;
    EXPECT_NE(GMNDrawText(port_, settings_, 4, slot, "88", 2, &point, 0), 0) << slot;
    GMNRectangle all;
    GMNSetRectangle(&all, 0, 0, kWidth, kHeight);
    EXPECT_NE(GMNDrawRectangle(port_, settings_, 4, slot, &all), 0) << "background " << slot;
  }
  EXPECT_EQ(others(shown(), {200, 100, 50}), 0);
  // The slots next to the refused ones still hold their colours.
  const int32_t kept[][4] = {{1, 0, 0, 0}, {2, 255, 255, 255}, {3, 200, 100, 50}, {4, 10, 20, 30}};
  // Slot 1 borders on the refused 0. Slots 1 and 2 must still be black and white, and 3 and 4 must
  // hold what SetUp() installed.
  for (const auto& k : kept) {
    fill(0, 0, kWidth, kHeight, k[0]);
    EXPECT_EQ(others(shown(), {k[1], k[2], k[3]}), 0) << "slot " << k[0];
  }
}

TEST_F(Gmn, ColorRecordOfAnotherKindIsRefused) {
  const GMNColor other = {2, 9, 9, 9, 0};
  EXPECT_NE(GMNSetColor(settings_, 3, &other), 0);
  EXPECT_NE(GMNSetColor(settings_, 3, nullptr), 0);
  fill(0, 0, kWidth, kHeight, 3);
  // Neither refusal changed the slot: it still draws the colour installed in SetUp().
  EXPECT_EQ(others(shown(), {200, 100, 50}), 0);
}

TEST_F(Gmn, EachSettingsHasItsOwnPalette) {
  GMNSettings second = 0;
  ASSERT_EQ(GMNCreateSettings(0, &second), 0);
  EXPECT_NE(second, settings_);
  // Slot 3 was installed in settings_ only, so the second settings must refuse it while still
  // having the white slot of its own.
  EXPECT_NE(fill_in(second, 0, 0, kWidth, kHeight, 3), 0);
  EXPECT_EQ(fill_in(second, 0, 0, kWidth, kHeight, kGMNSlotWhite), 0);
  EXPECT_EQ(others(shown(), {255, 255, 255}), 0);
}

TEST_F(Gmn, BadHandlesDrawNothing) {
  GMNSettings destroyed = 0;
  ASSERT_EQ(GMNCreateSettings(0, &destroyed), 0);
  ASSERT_EQ(GMNDestroySettings(destroyed), 0);
  // Destroying the same handle twice must fail, so a stale handle can be told from a live one.
  EXPECT_NE(GMNDestroySettings(destroyed), 0);
  const GMNSettings bad[] = {0, -1, destroyed, 12345};
  GMNPoint point;
  GMNSetPoint(&point, 10, 40);
  // Slots 1 and 2 are used throughout because they hold colours in any live settings, which leaves
  // the handle as the only reason for a refusal.
  for (GMNSettings handle : bad) {
    EXPECT_NE(fill_in(handle, 0, 0, kWidth, kHeight, kGMNSlotWhite), 0) << handle;
    EXPECT_NE(GMNDrawText(port_, handle, 1, 2, "88", 2, &point, 0), 0) << handle;
    GMNFont font = 0;
    int32_t size = 0;
    EXPECT_NE(GMNGetFont(handle, &font, &size), 0) << handle;
    EXPECT_NE(GMNSetFont(handle, font, 18), 0) << handle;
  }
  GMNRectangle all;
  GMNSetRectangle(&all, 0, 0, kWidth, kHeight);
  EXPECT_NE(GMNDrawRectangle(port_ + 1, settings_, 2, 2, &all), 0);
  EXPECT_NE(GMNDrawRectangle(port_, settings_, 2, 2, nullptr), 0);
  EXPECT_NE(GMNDrawText(port_ + 1, settings_, 1, 2, "88", 2, &point, 0), 0);
  EXPECT_NE(GMNDrawText(port_, settings_, 1, 2, "88", 2, nullptr, 0), 0);
  // A null text is refused when its length is positive. With length 0 it is accepted, as
  // WellFormedCallsReturnZero checks.
  EXPECT_NE(GMNDrawText(port_, settings_, 1, 2, nullptr, 2, &point, 0), 0);
  EXPECT_NE(GMNDrawText(port_, settings_, 1, 2, nullptr, 1, &point, 0), 0);
  EXPECT_NE(GMNCreateSettings(0, nullptr), 0);
  EXPECT_NE(GMNSetRectangle(nullptr, 0, 0, 1, 1), 0);
  EXPECT_NE(GMNSetPoint(nullptr, 0, 0), 0);
  // One look at the end is enough: if any of the refused calls had drawn, some pixel would no
  // longer be black.
  EXPECT_EQ(others(shown(), {0, 0, 0}), 0);
}

TEST_F(Gmn, SettingsAreBoundedAndHandlesDistinct) {
  std::set<GMNSettings> handles = {settings_};
  GMNSettings handle = 0;
  // Creates settings until the service refuses. The limit of 1000 ends the loop with a failure
  // should there be no bound at all.
  while (GMNCreateSettings(0, &handle) == 0) {
    ASSERT_GT(handle, 0);
    ASSERT_TRUE(handles.insert(handle).second) << "handle " << handle << " handed out twice";
    ASSERT_LT(handles.size(), 1000u) << "settings are not bounded";
  }
  EXPECT_EQ(handle, 0);  // a refused creation leaves no stale handle behind
  // Destroying one frees room for one more creation, whose handle must not be any of those seen so
  // far, including the one just destroyed.
  ASSERT_EQ(GMNDestroySettings(settings_), 0);
  EXPECT_EQ(GMNCreateSettings(0, &handle), 0);
  EXPECT_EQ(handles.count(handle), 0u) << "a destroyed handle came back at once";
}

TEST_F(Gmn, FontSizeIsKeptAndBadSizesAreRefused) {
  GMNFont font = 0;
  int32_t size = 0;
  ASSERT_EQ(GMNGetFont(settings_, &font, &size), 0);
  EXPECT_EQ(size, 24);
  EXPECT_EQ(GMNSetFont(settings_, font, 14), 0);
  // 14 is set just before, so the final read shows that none of the refused calls overwrote it.
  const int32_t bad_sizes[] = {0, -3, 256, INT32_MAX};
  for (int32_t bad : bad_sizes) EXPECT_NE(GMNSetFont(settings_, font, bad), 0) << bad;
  EXPECT_NE(GMNSetFont(settings_, font + 1, 18), 0);
  EXPECT_NE(GMNGetFont(settings_, nullptr, &size), 0);
  EXPECT_NE(GMNGetFont(settings_, &font, nullptr), 0);
  ASSERT_EQ(GMNGetFont(settings_, &font, &size), 0);
  EXPECT_EQ(size, 14);
}

TEST_F(Gmn, UpdateShowsTheBackBufferAndNotifiesOutsideTheLock) {
  std::atomic<int> notified{0};
  Rgb seen{-1, -1, -1};
  // The listener reads the display, which would dead-lock if called under its lock.
  host::set_change_listener([&] {
    // Runs during the update and already finds the new frame at the front, so the copy is finished
    // before listeners are told.
    seen = at(host::display::front_buffer(), 5, 5);
    ++notified;
  });
  fill(0, 0, kWidth, kHeight, 3);
  // The fill has reached only the back buffer: the front is still black and no update has been
  // counted.
  EXPECT_EQ(others(host::display::front_buffer(), {0, 0, 0}), 0);
  EXPECT_EQ(host::display::update_count(), 0u);
  EXPECT_EQ(GMNUpdateDisplayPort(), 0);
  // The listener captures locals by reference, so it has to be removed before they go out of
  // scope.
  host::set_change_listener(nullptr);
  EXPECT_EQ(others(host::display::front_buffer(), {200, 100, 50}), 0);
  EXPECT_EQ(host::display::update_count(), 1u);
  EXPECT_EQ(notified.load(), 1);
  EXPECT_TRUE(seen == (Rgb{200, 100, 50}));
}

// What a reader that keeps a copy of the front buffer is told to copy again.
host::Bounds front_changes() {
  host::Bounds seen;
  // A look also clears what was recorded: right after a reset the first call gives the whole port
  // and a second gives nothing.
  host::display::take_front_changes(
      [&](const std::uint8_t*, int, int, host::Bounds changed) { seen = changed; });
  return seen;
}

bool same(const host::Bounds& a, const host::Bounds& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(Gmn, FrontChangesCoverWhatUpdatesCopiedSinceTheLastLook) {
  EXPECT_TRUE(same(front_changes(), {0, 0, kWidth, kHeight}));  // all of it after a reset
  EXPECT_TRUE(front_changes().empty());
  fill(10, 20, 5, 3, 3);
  EXPECT_TRUE(front_changes().empty());  // drawn, not yet shown
  GMNUpdateDisplayPort();
  fill(40, 2, 6, 4, 4);
  GMNUpdateDisplayPort();
  // The two areas, x 10 to 15 by y 20 to 23 and x 40 to 46 by y 2 to 6, are merged into the single
  // box around both, which also covers pixels that did not change.
  EXPECT_TRUE(same(front_changes(), {10, 2, 46, 23}));  // both updates
  fill(10, 20, 5, 3, 3);  // the same pixels again: nothing to copy
  GMNUpdateDisplayPort();
  EXPECT_TRUE(front_changes().empty());
  host::display::reset();
  EXPECT_TRUE(same(front_changes(), {0, 0, kWidth, kHeight}));
}

// Without damage tracking, as the reference runs draw, every update copies what was drawn.
TEST_F(Gmn, WithoutDamageTrackingTheSamePixelsAreCopiedAgain) {
  host::display::set_damage_tracking(false);
  fill(10, 20, 5, 3, 3);
  GMNUpdateDisplayPort();
  // Uses up the changes of the first update, so that the box read below comes from the second one
  // alone.
  front_changes();
  fill(10, 20, 5, 3, 3);
  GMNUpdateDisplayPort();
  const host::Bounds changed = front_changes();
  // Put back inside the test, so that the setting does not carry over into the next one.
  host::display::set_damage_tracking(true);
  EXPECT_TRUE(same(changed, {10, 20, 15, 23}));
}

TEST_F(Gmn, ResetForgetsDrawingSettingsAndCount) {
  fill(0, 0, kWidth, kHeight, 3);
  GMNUpdateDisplayPort();
  host::display::reset();
  EXPECT_EQ(host::display::update_count(), 0u);
  EXPECT_EQ(others(host::display::front_buffer(), {0, 0, 0}), 0);
  // settings_ is a stale handle now, so the same fill that worked above is refused.
  EXPECT_NE(fill(0, 0, kWidth, kHeight, 3), 0);
  EXPECT_EQ(others(shown(), {0, 0, 0}), 0);
}

TEST_F(Gmn, LcdIsDarkWhileTheControllerIsOff) {
  host::lcd::reset();
  fill(0, 0, kWidth, kHeight, 3);
  const host::Image front = shown();
  ASSERT_FALSE(host::lcd::enabled());
  // The front buffer already holds the fill, so the darkness comes from the controller's state and
  // not from missing pixels. The image keeps the port's size all the same.
  const host::Image dark = host::display::lcd_image();
  EXPECT_EQ(dark.width, kWidth);
  EXPECT_EQ(others(dark, {0, 0, 0}), 0);
  LMEnableLCDController();
  EXPECT_TRUE(host::display::lcd_image() == front);
  LMDisableLCDController();
  EXPECT_EQ(others(host::display::lcd_image(), {0, 0, 0}), 0);
  // The controller's state is separate from the display's, so the test resets it at both ends.
  host::lcd::reset();
}

TEST_F(Gmn, PortSizeCanBeChanged) {
  host::display::set_port_size(320, 240);
  GMNDimensions dimensions = {0, 0};
  GMNGetPortDimensions(port_, &dimensions);
  fill(0, 0, 1000, 1000, 3);
  const host::Image image = shown();
  // The default size is restored before the assertions, because an ASSERT that fails returns at
  // once and would leave later tests with a 320 by 240 port.
  host::display::set_port_size(kWidth, kHeight);
  EXPECT_EQ(dimensions.width, 320);
  EXPECT_EQ(dimensions.height, 240);
  ASSERT_EQ(image.width, 320);
  ASSERT_EQ(image.height, 240);
  EXPECT_EQ(others(image, {200, 100, 50}), 0);
}

// The port's sides are clamped to at least one pixel and at most kMaxPortSide.
TEST_F(Gmn, PortSidesAreClampedToTheirLimits) {
  struct Side {
    int asked_width, asked_height, width, height;
  };
  // Asked and resulting sides in turn: 0 and -5 both become 1, and one above kMaxPortSide comes
  // down to it while the valid height 2 is left alone.
  const Side sides[] = {{0, -5, 1, 1},
                        {1, 1, 1, 1},
                        {host::port::kMaxPortSide + 1, 2, host::port::kMaxPortSide, 2}};
  for (const Side& side : sides) {
    host::display::set_port_size(side.asked_width, side.asked_height);
    GMNDimensions dimensions = {0, 0};
    GMNGetPortDimensions(port_, &dimensions);
    EXPECT_EQ(dimensions.width, side.width) << side.asked_width;
    EXPECT_EQ(dimensions.height, side.height) << side.asked_height;
  }
  host::display::set_port_size(kWidth, kHeight);
}

// After the largest handle the count starts again at 1, skipping handles still alive;
// a handle let go is not handed out again at once.
TEST_F(Gmn, HandlesWrapAroundPastTheLargestAndSkipTheLiveOnes) {
  // The expectations below count on SetUp() having received handle 1, the first after a reset.
  ASSERT_EQ(settings_, 1);
  auto create = [] {
    GMNSettings handle = 0;
    EXPECT_EQ(GMNCreateSettings(0, &handle), 0);
    return handle;
  };
  // Sets the service's counter directly, since reaching the wrap by creating settings would take
  // far too long.
  host::port::service().next_settings = INT32_MAX;  // as after 2^31 - 2 creations
  EXPECT_EQ(create(), INT32_MAX);
  EXPECT_EQ(create(), 2) << "1 is still alive";
  for (GMNSettings handle : {1, 2, INT32_MAX}) ASSERT_EQ(GMNDestroySettings(handle), 0);
  // Handles 1, 2 and INT32_MAX are all free now, so the same wrap lands on 1 this time.
  host::port::service().next_settings = INT32_MAX;
  EXPECT_EQ(create(), INT32_MAX);
  const GMNSettings first = create();
  EXPECT_EQ(first, 1) << "1 is free";
  ASSERT_EQ(GMNDestroySettings(first), 0);
  // Handle 1 is free again, but the counter has moved past it, so the next creation gets 2.
  EXPECT_EQ(create(), 2);
}

// Every slot from 1 to 15 takes a colour, the black and white ones too.
TEST_F(Gmn, EverySlotFromOneToFifteenTakesAColour) {
  for (int32_t slot = 1; slot < 16; ++slot) {
    // The colours stay within a byte and differ from slot to slot: slot 15 becomes {150, 240, 7}.
    // A slot stored in the wrong place would show another one's colour.
    install(slot, slot * 10, 255 - slot, 7);
    ASSERT_EQ(fill(0, 0, kWidth, kHeight, slot), 0) << slot;
    EXPECT_EQ(others(shown(), {slot * 10, 255 - slot, 7}), 0) << slot;
  }
}

// With no font loaded, the first text loads the default one: its ink shows.
TEST_F(Gmn, TextWithoutALoadedFontIsDrawnInTheDefaultOne) {
  GMNPoint point;
  GMNSetPoint(&point, 10, 40);
  ASSERT_EQ(GMNDrawText(port_, settings_, 3, 4, "8", 1, &point, 0), 0);
  const host::Image image = shown();
  // Slot 3 is the ink. Some pixels must have it, which the upper bound below checks, and not all
  // of them, which this line checks.
  EXPECT_GT(others(image, {200, 100, 50}), 0);
  EXPECT_LT(others(image, {200, 100, 50}), kWidth * kHeight) << "no ink";
}

// A text drawn again over itself changes no pixel: the update has nothing to copy.
TEST_F(Gmn, TextDrawnAgainCopiesNothing) {
  GMNPoint point;
  GMNSetPoint(&point, 10, 40);
  ASSERT_EQ(GMNDrawText(port_, settings_, 3, 4, "12+3", 4, &point, 0), 0);
  GMNUpdateDisplayPort();
  // Drops the changes of the first drawing, so that anything seen later comes from the second.
  front_changes();
  ASSERT_EQ(GMNDrawText(port_, settings_, 3, 4, "12+3", 4, &point, 0), 0);
  GMNUpdateDisplayPort();
  EXPECT_TRUE(front_changes().empty());
}

// Well-formed calls say so: 0, whatever they draw.
TEST_F(Gmn, WellFormedCallsReturnZero) {
  GMNRectangle rectangle = {0, 0, 0, 0};
  EXPECT_EQ(GMNSetRectangle(&rectangle, 1, 2, 3, 4), 0);
  // Gives every field its own decimal digit, 1 + 20 + 300 + 4000, so two swapped fields would
  // change the sum.
  EXPECT_EQ(rectangle.x + rectangle.y * 10 + rectangle.width * 100 + rectangle.height * 1000,
            4321);
  GMNPoint point = {0, 0};
  EXPECT_EQ(GMNSetPoint(&point, 5, 40), 0);
  GMNFont font = 0;
  int32_t size = 0;
  ASSERT_EQ(GMNGetFont(settings_, &font, &size), 0);
  EXPECT_EQ(GMNSetFont(settings_, font, host::kMaxTextSize), 0) << "the largest size";
  EXPECT_NE(GMNSetFont(settings_, font, host::kMaxTextSize + 1), 0);
  EXPECT_EQ(GMNSetFont(settings_, font, 1), 0) << "the smallest size";
  EXPECT_EQ(GMNSetFont(settings_, font, 24), 0);
  // An empty text is drawn, as nothing.
  EXPECT_EQ(GMNDrawText(port_, settings_, 3, 4, "", 0, &point, 0), 0);
  EXPECT_EQ(GMNDrawText(port_, settings_, 3, 4, nullptr, 0, &point, 0), 0);
  // A negative length is refused with the service's own failure code, unlike length 0 above, which
  // is valid.
  EXPECT_EQ(GMNDrawText(port_, settings_, 3, 4, "ab", -1, &point, 0), host::port::kFailed);
  // A text wholly above or below the port is drawn, as nothing.
  for (int32_t y : {-100, kHeight + 100}) {
    GMNSetPoint(&point, 5, y);
    EXPECT_EQ(GMNDrawText(port_, settings_, 3, 4, "88", 2, &point, 0), 0) << y;
  }
  // None of the accepted calls above may have left ink: the empty texts and those outside the port
  // all draw nothing.
  EXPECT_EQ(others(shown(), {0, 0, 0}), 0);
}

// The simulator's threads copy the front buffer while the application draws and updates.
TEST_F(Gmn, ReadersAlwaysSeeWholeFrames) {
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  // Counts finished looks, so that the test cannot pass without the reader having seen any frame.
  std::atomic<int> reads{0};
  std::thread reader([&] {
    while (!stop.load()) {
      const host::Image image = host::display::front_buffer();
      // Each frame is one solid colour, including the black one after the reset, so a pixel unlike
      // the top left one means that two frames were mixed.
      if (others(image, at(image, 0, 0)) != 0) ++torn;
      ++reads;
    }
  });
  for (int i = 0; i < 300; ++i) {
    // Neighbouring frames alternate between slots 3 and 4; with the same colour twice, a mixed
    // frame would go unnoticed.
    fill(0, 0, kWidth, kHeight, i % 2 ? 3 : 4);
    GMNUpdateDisplayPort();
  }
  while (reads.load() < 3) std::this_thread::yield();
  stop = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);
}

}  // namespace
