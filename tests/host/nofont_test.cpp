// Text drawn while no font could be loaded: background cells only, in a process of its own
// so that the default font has never been loaded.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "host/display.h"
#include "platform/gmn.h"

namespace {

TEST(NoFont, TextDrawsItsBackgroundCellsOnly) {
  std::string why;
  ASSERT_FALSE(host::display::load_font("/nonexistent/plenvik.ttf", &why));
  EXPECT_NE(why.find("/nonexistent/plenvik.ttf"), std::string::npos) << why;

  host::display::reset();
  GMNSettings settings = 0;
  ASSERT_EQ(GMNCreateSettings(0, &settings), 0);
  const GMNColor paper = {1, 0, 40, 200, 0};
  GMNSetColor(settings, 3, &paper);
  GMNPoint point;
  GMNSetPoint(&point, 30, 100);
  EXPECT_EQ(GMNDrawText(GMNGetDisplayPort(), settings, kGMNSlotWhite, 3, "12+3", 4, &point, 0),
            0);
  GMNUpdateDisplayPort();
  const host::Image image = host::display::front_buffer();
  int paper_pixels = 0, other = 0;
  int x0 = image.width, x1 = -1;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const std::uint8_t* p = &image.rgb[(static_cast<std::size_t>(y) * image.width + x) * 3];
      if (p[0] == 0 && p[1] == 40 && p[2] == 200) {
        ++paper_pixels;
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
      } else if (p[0] || p[1] || p[2]) {
        ++other;
      }
    }
  }
  EXPECT_EQ(other, 0);
  EXPECT_EQ(paper_pixels, 56 * 24);  // the size-24 widths of "12+3", 24 rows
  EXPECT_EQ(x0, 30);
  EXPECT_EQ(x1, 30 + 56 - 1);
}

}  // namespace
