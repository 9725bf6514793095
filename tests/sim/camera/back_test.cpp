// The camera's back: every key code reachable by the pointer, soft keys under the
// soft-key bar's labels as the application draws them, and recordings that parse back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/display.h"
#include "sim/camera/back.h"
#include "sim/camera/recorder.h"
#include "sim/run/session.h"
#include "sim/script/keys.h"
#include "sim/script/script.h"

namespace {

using sim::camera::Button;
using sim::camera::Shape;

struct Point {
  float x, y;
};

// A point well inside `button`.
Point inside(const Button& b) {
  // The four pad shapes take cx, cy as the middle of the whole pad, which lies outside their own
  // arc. Stepping out by the mean of the two radii lands halfway across the ring, and y grows
  // downwards, so up subtracts.
  const float ring = (sim::camera::kPadInner + sim::camera::kPadOuter) / 2;
  switch (b.shape) {
    case Shape::PadUp: return {b.cx, b.cy - ring};
    case Shape::PadDown: return {b.cx, b.cy + ring};
    case Shape::PadLeft: return {b.cx - ring, b.cy};
    case Shape::PadRight: return {b.cx + ring, b.cy};
    default: return {b.cx, b.cy};
  }
}

TEST(CameraBack, EveryKeyCodeHasAButtonThatTheMouseHits) {
  for (const sim::KeyName& key : sim::kKeyNames) {
    bool found = false;
    for (const Button& button : sim::camera::kButtons) {
      // No break after a match: when several buttons give the same code, each one has to be hit.
      if (button.code != key.code) continue;
      found = true;
      const Point p = inside(button);
      const Button* hit = sim::camera::button_at(p.x, p.y);
      // Stops the test here on a miss, since the next line reads through the pointer.
      ASSERT_NE(hit, nullptr) << key.name;
      EXPECT_EQ(hit->code, key.code) << key.name << " at " << p.x << "," << p.y;
    }
    EXPECT_TRUE(found) << "no button gives " << key.name;
  }
}

TEST(CameraBack, ButtonsStayOnTheBodyAndOffTheLcd) {
  for (const Button& button : sim::camera::kButtons) {
    const Point p = inside(button);
    EXPECT_GT(p.x, 0);
    EXPECT_LT(p.x, sim::camera::kBodyWidth);
    EXPECT_GT(p.y, 0);
    EXPECT_LT(p.y, sim::camera::kBodyHeight);
    // The right and bottom edges are exclusive, as with pixel columns and rows. One point per
    // button is checked, not its whole outline.
    const bool on_lcd = p.x >= sim::camera::kLcdX && p.x < sim::camera::kLcdX + sim::camera::kLcdWidth &&
                        p.y >= sim::camera::kLcdY && p.y < sim::camera::kLcdY + sim::camera::kLcdHeight;
    EXPECT_FALSE(on_lcd) << button.name;
  }
  // Between the centre button and the ring, and beyond the ring, nothing is hit.
  const float gap = sim::camera::kPadInner - 1.5f;
  EXPECT_EQ(sim::camera::button_at(sim::camera::kPadX + gap, sim::camera::kPadY), nullptr);
  EXPECT_EQ(sim::camera::button_at(sim::camera::kPadX, sim::camera::kPadY - sim::camera::kPadOuter - 1),
            nullptr);
}

TEST(CameraBack, SoftKeysSitUnderTheLabelsTheApplicationDraws) {
  std::string why;
  ASSERT_TRUE(sim::ensure_font("DejaVu Sans", &why)) << why;
  sim::Session session;
  ASSERT_TRUE(session.start(&why)) << why;
  session.settle();
  // A copy taken while the session still runs; the pixels are searched after the stop.
  const host::Image lcd = host::display::lcd_image();
  ASSERT_TRUE(session.stop(&why)) << why;

  // Columns of the soft-key bar (y 185 to 216) holding label pixels, in runs.
  std::vector<bool> text_column(lcd.width, false);
  // The min keeps the row index inside the picture should the LCD be less than 217 high.
  for (int y = 185; y < std::min(217, lcd.height); ++y) {
    for (int x = 0; x < lcd.width; ++x) {
      // Rows are packed at three bytes a pixel: on a 288 wide LCD, x 10 in row 185 starts at byte
      // (185 * 288 + 10) * 3 = 159870.
      const std::uint8_t* p = &lcd.rgb[(static_cast<std::size_t>(y) * lcd.width + x) * 3];
      // Bright red and green with little blue is yellow; blended edge pixels that miss these
      // limits are not counted.
      if (p[0] > 200 && p[1] > 200 && p[2] < 100) text_column[x] = true;
    }
  }
  std::vector<std::pair<int, int>> labels;  // first and last column of each label
  for (int x = 0; x < lcd.width; ++x) {
    if (!text_column[x]) continue;
    // Bridges the gaps between letters and words: after column 100, column 112 extends the label
    // and column 113 begins a new one.
    if (!labels.empty() && x - labels.back().second <= 12) {
      labels.back().second = x;
    } else {
      labels.push_back({x, x});
    }
  }
  ASSERT_EQ(labels.size(), 3u);

  // Left to right, the order in which the scan found the labels, so index i pairs a key with its
  // label.
  const std::int32_t soft_codes[3] = {kEMButtonSoftSelect, kEMButtonClear,
                                      kEMButtonSoftDelete};
  for (int i = 0; i < 3; ++i) {
    const Button* key = nullptr;
    for (const Button& b : sim::camera::kButtons) {
      // The shape is compared too, because another button may give the same code.
      if (b.code == soft_codes[i] && b.shape == Shape::Pill) key = &b;
    }
    ASSERT_NE(key, nullptr);
    // Dividing by 2.f keeps the half: columns 20 to 61 centre on 40.5, then move from LCD to body
    // coordinates.
    const float label_centre = sim::camera::kLcdX + (labels[i].first + labels[i].second) / 2.f;
    EXPECT_NEAR(key->cx, label_centre, key->w / 4) << key->name;
    EXPECT_GT(key->cy, sim::camera::kLcdY + sim::camera::kLcdHeight);
  }
}

TEST(Recorder, WritesAScriptWithTheWaitsBetweenEvents) {
  // The process id keeps test processes running side by side from writing the same file.
  const auto path = std::filesystem::temp_directory_path() /
                    ("plenvik-recorder-" + std::to_string(::getpid()) + ".txt");
  // Every event is given a time counted from this one, so the waits come out exact without
  // sleeping.
  const auto t0 = sim::Recorder::Clock::now();
  {
    sim::Recorder recorder;
    std::string why;
    ASSERT_TRUE(recorder.open(path.string(), t0, &why)) << why;
    recorder.event("press select", t0 + std::chrono::milliseconds(250));
    // Same instant as the press, so no wait is expected between the two.
    recorder.event("release select", t0 + std::chrono::milliseconds(250));
    // Waits run from the event before, not from the start: 1250 - 250 = 1000.
    recorder.event("type 7", t0 + std::chrono::milliseconds(1250));
    recorder.event("", t0 + std::chrono::milliseconds(2000));  // nothing to record
    EXPECT_FALSE(std::filesystem::exists(path)) << "in place before the session is complete";
    ASSERT_TRUE(recorder.close(&why)) << why;
  }
  sim::Script script;
  std::string error;
  ASSERT_TRUE(sim::parse_script_file(path.string(), &script, &error)) << error;
  std::filesystem::remove(path);
  std::vector<std::string> seen;
  for (const sim::Command& c : script.commands) {
    seen.push_back(c.word + (c.kind == sim::CommandKind::Wait ? " " + std::to_string(c.milliseconds)
                             : c.kind == sim::CommandKind::Type ? " " + c.text
                                                                : " " + std::to_string(c.key)));
  }
  // The names come back as key codes, select being 11. The empty event leaves neither a command
  // nor a closing wait.
  EXPECT_EQ(seen, (std::vector<std::string>{"wait 250", "press 11", "release 11", "wait 1000",
                                            "type 7"}));
}

TEST(Recorder, RefusesAFileItCannotWrite) {
  sim::Recorder recorder;
  std::string why;
  EXPECT_FALSE(recorder.open("/nonexistent-folder/rec.txt", sim::Recorder::Clock::now(), &why));
  // The reason has to name the path, so that the user can tell which file failed.
  EXPECT_NE(why.find("/nonexistent-folder/rec.txt"), std::string::npos);
}

}  // namespace
