// A display update copies only what was drawn since the last one; what it shows must
// still be every drawing so far, as if the whole back buffer had been copied.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "host/display.h"
#include "host/image.h"
#include "host/reset.h"
#include "platform/gmn.h"

namespace {

// Draws through the graphics service and, for rectangles, also into a plain image that serves as
// the model, then compares the front buffer with it after an update. Drawing piles up between
// updates, so an area left out of the copy shows up as a difference. Text has no model and is
// checked by drawing the same scene in two ways. The last test covers what a reset and a new port
// size leave behind.
constexpr int kWidth = host::display::kDefaultWidth;
constexpr int kHeight = host::display::kDefaultHeight;
constexpr std::uint8_t kColors[][3] = {{200, 100, 50}, {10, 20, 30}, {0, 0, 100}, {250, 250, 0}};
// Color i of kColors is stored in slot 3 + i, so the four take slots 3 to 6.
constexpr int kFirstSlot = 3;

class PartialUpdate : public ::testing::Test {
 protected:
  // Also called in the middle of a test after a reset, so it has to renew everything a test relies
  // on: port, settings, colors and a black model.
  void SetUp() override {
    host::reset_all();
    port_ = GMNGetDisplayPort();
    ASSERT_EQ(GMNCreateSettings(0, &settings_), 0);
    for (int i = 0; i < 4; ++i) {
      const GMNColor color = {1, kColors[i][0], kColors[i][1], kColors[i][2], 0};
      ASSERT_EQ(GMNSetColor(settings_, kFirstSlot + i, &color), 0);
    }
    model_.width = kWidth;
    model_.height = kHeight;
    model_.rgb.assign(static_cast<std::size_t>(kWidth) * kHeight * 3, 0);
  }

  void TearDown() override { host::reset_all(); }

  // Fills through the service and in the model, clipped to the port the same way.
  void fill(int x, int y, int w, int h, int color) {
    GMNRectangle rectangle;
    GMNSetRectangle(&rectangle, x, y, w, h);
    GMNDrawRectangle(port_, settings_, kFirstSlot + color, kFirstSlot + color, &rectangle);
    // The ranges are half open and cut at the port's edges: x = -40 with w = 50 fills columns 0 to
    // 9. A rectangle wholly outside gives an empty range and changes nothing.
    for (int row = std::max(y, 0); row < std::min(y + h, kHeight); ++row) {
      for (int column = std::max(x, 0); column < std::min(x + w, kWidth); ++column) {
        std::copy_n(kColors[color], 3,
                    &model_.rgb[(static_cast<std::size_t>(row) * kWidth + column) * 3]);
      }
    }
  }

  // Leaves model_ alone, so after a text the front buffer is expected to differ from it.
  void text(const char* characters, int x, int baseline) {
    GMNPoint point;
    GMNSetPoint(&point, x, baseline);
    GMNDrawText(port_, settings_, kFirstSlot + 3, kFirstSlot + 2, characters,
                static_cast<int32_t>(std::char_traits<char>::length(characters)), &point, 0);
  }

  static host::Image update() {
    GMNUpdateDisplayPort();
    return host::display::front_buffer();
  }

  GMNPort port_ = 0;
  GMNSettings settings_ = 0;
  host::Image model_;  // the back buffer as every fill so far leaves it
};

TEST_F(PartialUpdate, ShowsEveryFillSoFarAfterEachUpdate) {
  std::uint64_t state = 12345;
  // A generator with a fixed start, so a failure can be repeated. It takes the high bits because
  // the low bits of such a generator repeat after short periods.
  auto below = [&state](int bound) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<int>((state >> 33) % static_cast<std::uint64_t>(bound));
  };
  int updates = 0;
  for (int step = 0; step < 400; ++step) {
    // Rectangles inside, across the edges and wholly outside the port.
    fill(below(kWidth + 80) - 40, below(kHeight + 80) - 40, below(120), below(90), below(4));
    // About one step in three updates, so a varying number of fills gathers before each copy. Some
    // 133 updates are expected in 400 steps, well above the 50 required below.
    if (below(3) == 0) {
      ++updates;
      ASSERT_TRUE(update() == model_) << "after step " << step;
    }
  }
  EXPECT_GT(updates, 50);
  EXPECT_TRUE(update() == model_);
  EXPECT_TRUE(update() == model_) << "an update with nothing drawn changes nothing";
}

TEST_F(PartialUpdate, TextDrawnAfterAnUpdateIsShownAsInOneBatch) {
  fill(0, 0, kWidth, kHeight, 0);
  // Shows the background first, so the next update has only the text and the small rectangle to
  // bring over.
  update();
  text("12+3", 100, 60);
  fill(10, 150, 30, 20, 1);
  const host::Image in_two_batches = update();

  host::reset_all();
  // The reset dropped the first scene, so port, settings and model are set up again before the
  // second.
  SetUp();
  fill(0, 0, kWidth, kHeight, 0);
  text("12+3", 100, 60);
  fill(10, 150, 30, 20, 1);
  const host::Image in_one_batch = update();

  EXPECT_TRUE(in_two_batches == in_one_batch);
  // The model holds both fills but no text, so equality would mean that the comparison above
  // proved nothing about text.
  EXPECT_FALSE(in_one_batch == model_) << "the text drew nothing";
}

TEST_F(PartialUpdate, ResetAndNewPortSizeStartFromCleanBuffers) {
  fill(20, 20, 50, 50, 2);
  // The fill before this was never shown by an update; neither its pixels nor its pending area may
  // survive.
  host::display::reset();
  ASSERT_EQ(GMNCreateSettings(0, &settings_), 0);
  const GMNColor color = {1, kColors[0][0], kColors[0][1], kColors[0][2], 0};
  ASSERT_EQ(GMNSetColor(settings_, kFirstSlot, &color), 0);
  model_.rgb.assign(model_.rgb.size(), 0);
  fill(0, 0, 5, 5, 0);
  EXPECT_TRUE(update() == model_) << "a fill from before the reset was shown";

  fill(100, 100, 40, 40, 0);
  // The fill at 100, 100 is still pending and lies wholly outside the new 60 x 50 port.
  host::display::set_port_size(60, 50);
  GMNRectangle rectangle;
  GMNSetRectangle(&rectangle, 50, 40, 30, 30);  // clipped to 10 x 10 in the smaller port
  GMNDrawRectangle(port_, settings_, kFirstSlot, kFirstSlot, &rectangle);
  const host::Image small = update();
  ASSERT_EQ(small.width, 60);
  int colored = 0;
  // Counts pixels by their first channel, which is 200 in the fill color and 0 in the background.
  // The 5 x 5 fill from before would raise the 100 to 125 if it survived the new size.
  for (std::size_t i = 0; i < small.rgb.size(); i += 3) colored += small.rgb[i] != 0 ? 1 : 0;
  EXPECT_EQ(colored, 100);
}

}  // namespace
