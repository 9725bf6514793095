// The back buffer that skips drawing which changes nothing: after every publish the front
// buffer must be what painting every fill and cell in full would show, and a publish must
// copy no more than the drawing changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/canvas.h"

namespace {

// Fills and cells painted in full, in order: what the canvas must look like.
class Painter {
 public:
  Painter(int width, int height)
      : width_(width), height_(height), rgb_(static_cast<std::size_t>(width) * height * 3) {}

  void fill(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, host::Rgb c) {
    for (std::int64_t row = std::max<std::int64_t>(y, 0); row < std::min<std::int64_t>(y + h, height_); ++row) {
      for (std::int64_t col = std::max<std::int64_t>(x, 0); col < std::min<std::int64_t>(x + w, width_); ++col) {
        std::uint8_t* p = at(row, col);
        p[0] = c.red;
        p[1] = c.green;
        p[2] = c.blue;
      }
    }
  }

  void cell(std::int64_t x, std::int64_t y, const host::Tile& tile) {
    for (int r = 0; r < tile.height; ++r) {
      for (int c = 0; c < tile.width; ++c) {
        if (y + r < 0 || y + r >= height_ || x + c < 0 || x + c >= width_) continue;
        std::copy_n(&tile.rgb[(static_cast<std::size_t>(r) * tile.width + c) * 3], 3,
                    at(y + r, x + c));
      }
    }
  }

  const std::vector<std::uint8_t>& rgb() const { return rgb_; }

 private:
  std::uint8_t* at(std::int64_t row, std::int64_t col) {
    return &rgb_[(static_cast<std::size_t>(row) * width_ + col) * 3];
  }
  int width_, height_;
  std::vector<std::uint8_t> rgb_;
};

struct Random {
  std::uint64_t state;
  int below(int bound) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<int>((state >> 33) % static_cast<std::uint64_t>(bound));
  }
};

constexpr host::Rgb kColors[] = {{10, 20, 30}, {200, 100, 50}, {0, 0, 100}, {240, 210, 155}};

// Cells of several sizes; three of them share a background with each fill colour, so
// that their edges often match what lies under them. Rows of background come first
// and last in many of them.
std::vector<host::Tile> make_tiles(Random& random) {
  std::vector<host::Tile> tiles;
  for (int i = 0; i < 12; ++i) {
    host::Tile tile;
    // Pairs of one size, so that one often replaces the other exactly.
    tile.width = i == 0 ? 0 : i % 2 == 1 ? 1 + random.below(12) : tiles.back().width;
    tile.height = i % 2 == 1 || i == 0 ? 1 + random.below(10) : tiles.back().height;
    const host::Rgb paper = kColors[i % 4];
    // Ink in a band of rows of its own.
    const int ink_from = random.below(tile.height);
    const int ink_to = ink_from + 1 + random.below(tile.height - ink_from);
    for (int p = 0; p < tile.width * tile.height; ++p) {
      const int row = p / std::max(tile.width, 1);
      const bool ink = row >= ink_from && row < ink_to && random.below(3) == 0;
      tile.rgb.push_back(ink ? static_cast<std::uint8_t>(random.below(256)) : paper.red);
      tile.rgb.push_back(ink ? static_cast<std::uint8_t>(random.below(256)) : paper.green);
      tile.rgb.push_back(ink ? static_cast<std::uint8_t>(random.below(256)) : paper.blue);
    }
    tile.ink_top = tile.height;
    for (int row = 0; row < tile.height; ++row) {
      for (int p = row * tile.width * 3; p < (row + 1) * tile.width * 3; p += 3) {
        if (tile.rgb[p] != paper.red || tile.rgb[p + 1] != paper.green ||
            tile.rgb[p + 2] != paper.blue) {
          tile.ink_top = std::min(tile.ink_top, row);
          tile.ink_bottom = row + 1;
        }
      }
    }
    if (tile.ink_bottom == 0) tile.ink_top = 0;
    tiles.push_back(tile);
  }
  return tiles;
}

// Tile i's key: its number, and its background colour where cell keys keep it.
host::CellKey key_of(int i) {
  return static_cast<host::CellKey>(i + 1) | static_cast<host::CellKey>(host::pack(kColors[i % 4])) << 40;
}

// A tile of `paper` with rows [from, to) of `ink`, and the key that tells its paper.
host::Tile banded_tile(int width, int height, int from, int to, host::Rgb paper, host::Rgb ink) {
  host::Tile tile;
  tile.width = width;
  tile.height = height;
  for (int p = 0; p < width * height; ++p) {
    const host::Rgb c = p / width >= from && p / width < to ? ink : paper;
    tile.rgb.insert(tile.rgb.end(), {c.red, c.green, c.blue});
  }
  tile.ink_top = from;
  tile.ink_bottom = to;
  return tile;
}
host::CellKey paper_key(host::Rgb paper, int number) {
  return static_cast<host::CellKey>(host::pack(paper)) << 40 | static_cast<host::CellKey>(number);
}

struct Op {
  bool is_fill;
  int x, y, w, h;  // a cell's w and h come from its tile
  int what;        // colour index, or tile index
};

class CanvasTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 64;
  static constexpr int kHeight = 48;

  void SetUp() override {
    canvas_.resize(kWidth, kHeight);
    front_.assign(static_cast<std::size_t>(kWidth) * kHeight * 3, 0);
    tiles_ = make_tiles(random_);
  }

  // A line of cells one after the other, as a text is drawn.
  void line(int x, int y, int first, int count) {
    canvas_.begin_line(x, y, tiles_[first].height);  // taller cells are checked in full
    for (int i = 0; i < count; ++i) {
      const int what = (first + 2 * i) % 12;
      run({false, x, y, 0, 0, what});
      x += tiles_[what].width;
    }
    canvas_.end_line();
  }

  void run(const Op& op) {
    if (op.is_fill) {
      canvas_.fill(op.x, op.y, op.w, op.h, kColors[op.what]);
      painter_.fill(op.x, op.y, op.w, op.h, kColors[op.what]);
      return;
    }
    const host::Tile& tile = tiles_[op.what];
    const host::CellKey key = key_of(op.what);
    if (!canvas_.shows(op.x, op.y, tile.width, tile.height, key)) {
      canvas_.draw(op.x, op.y, tile, key);
    }
    painter_.cell(op.x, op.y, tile);
  }

  std::size_t publish() { return canvas_.publish(front_.data()); }

  // A cell of a tile of its own, under its own key.
  void put(int x, int y, const host::Tile& tile, host::CellKey key) {
    if (!canvas_.shows(x, y, tile.width, tile.height, key)) canvas_.draw(x, y, tile, key);
    painter_.cell(x, y, tile);
  }

  Op random_op() {
    Op op{};
    op.is_fill = random_.below(4) == 0;
    op.x = random_.below(kWidth + 24) - 12;
    op.y = random_.below(kHeight + 20) - 10;
    op.w = random_.below(40);
    op.h = random_.below(30);
    op.what = op.is_fill ? random_.below(4) : random_.below(static_cast<int>(tiles_.size()));
    return op;
  }

  Random random_{0x5eed};
  host::Canvas canvas_;
  Painter painter_{kWidth, kHeight};
  std::vector<std::uint8_t> front_;
  std::vector<host::Tile> tiles_;
};

// Batches that redraw most of the previous batch, as the application's views do, with
// some of it changed, moved or left out, and some drawn twice.
TEST_F(CanvasTest, ShowsWhatPaintingEverythingWouldAfterEveryPublish) {
  std::vector<Op> scene;
  for (int i = 0; i < 20; ++i) scene.push_back(random_op());
  int skipped = 0;
  for (int batch = 0; batch < 3000; ++batch) {
    for (int change = random_.below(4); change > 0; --change) {
      const int at = random_.below(static_cast<int>(scene.size()));
      switch (random_.below(5)) {
        case 0: scene[at] = random_op(); break;
        case 1: scene[at].x += random_.below(7) - 3; break;
        case 2: scene[at].what = random_.below(scene[at].is_fill ? 4 : 12); break;
        case 3: scene.insert(scene.begin() + at, random_op()); break;
        default: if (scene.size() > 4) scene.erase(scene.begin() + at); break;
      }
    }
    for (const Op& op : scene) {
      run(op);
      if (random_.below(40) == 0) run(scene[random_.below(static_cast<int>(scene.size()))]);
      // Lines at a few fixed places, their cells changing from batch to batch.
      if (!op.is_fill && random_.below(8) == 0) {
        line(op.x, op.y, 1 + 2 * random_.below(5), 1 + random_.below(6));
      }
    }
    const std::size_t copied = publish();
    skipped += copied < front_.size() / 4 ? 1 : 0;
    ASSERT_TRUE(front_ == painter_.rgb()) << "after batch " << batch;
    ASSERT_TRUE(canvas_.pixels() == painter_.rgb()) << "after batch " << batch;
  }
  EXPECT_GT(skipped, 1000) << "most batches change little, yet publishing copied much";
}

TEST_F(CanvasTest, DrawingTheSameAgainCopiesNothing) {
  // A box with a line of cells on it and a line of cells below, as the main screen has.
  std::vector<Op> scene = {{true, 0, 0, kWidth, kHeight, 3}, {true, 4, 4, 56, 20, 2}};
  for (int i = 0; i < 4; ++i) scene.push_back({false, 6 + 13 * i, 8, 0, 0, 1 + i});
  for (int i = 0; i < 4; ++i) scene.push_back({false, 6 + 13 * i, 30, 0, 0, 7 + i});
  for (const Op& op : scene) run(op);
  EXPECT_GT(publish(), 0u);
  // The box refilled under its cells, the cells drawn again: nothing has changed.
  for (std::size_t i = 1; i < scene.size(); ++i) run(scene[i]);
  EXPECT_EQ(publish(), 0u);
  EXPECT_TRUE(front_ == painter_.rgb());
  // One cell of another tile: at most its own rows are copied.
  run({false, 6 + 13 * 2, 8, 0, 0, 11});
  const host::Tile& changed = tiles_[11];
  const std::size_t copied = publish();
  EXPECT_GT(copied, 0u);
  EXPECT_LE(copied, static_cast<std::size_t>(std::max(changed.width, tiles_[3].width)) *
                        std::max(changed.height, tiles_[3].height) * 3);
  EXPECT_TRUE(front_ == painter_.rgb());
  // The box refilled and its cells left out: they are painted over at the publish.
  run(scene[1]);
  EXPECT_GT(publish(), 0u);
  EXPECT_TRUE(front_ == painter_.rgb());
}

// Each of several known boxes is refilled under its cells at no cost, not only the first.
TEST_F(CanvasTest, EveryKnownBoxRefilledUnderItsCellsCopiesNothing) {
  const Op boxes[] = {{true, 2, 2, 28, 20, 2}, {true, 34, 2, 28, 20, 1}};
  run({true, 0, 0, kWidth, kHeight, 3});
  for (const Op& box : boxes) run(box);
  auto cells = [&](const Op& box, int paper) {
    for (int i = 0; i < 2; ++i) {
      put(box.x + 2 + 12 * i, 6, banded_tile(10, 8, 2 + i, 5, kColors[paper], {255, 0, 0}),
          paper_key(kColors[paper], 1 + i));
    }
  };
  cells(boxes[0], 2);
  cells(boxes[1], 1);
  publish();
  for (int i = 0; i < 2; ++i) {
    run(boxes[i]);
    cells(boxes[i], i == 0 ? 2 : 1);
    EXPECT_EQ(publish(), 0u) << "box " << i;
  }
  EXPECT_TRUE(front_ == painter_.rgb());
}

// A cell drawn exactly over another of the same background, shown or covered by a
// refill of the box under it: the rows of either one's ink must be repainted.
TEST_F(CanvasTest, CellReplacingAnotherExactlyRepaintsBothInks) {
  auto banded = [](int from, int to, host::Rgb ink) {
    host::Tile tile;
    tile.width = 10;
    tile.height = 10;
    for (int p = 0; p < 100; ++p) {
      const bool inked = p / 10 >= from && p / 10 < to;
      const host::Rgb c = inked ? ink : kColors[2];
      tile.rgb.insert(tile.rgb.end(), {c.red, c.green, c.blue});
    }
    tile.ink_top = from;
    tile.ink_bottom = to;
    return tile;
  };
  const host::CellKey paper = static_cast<host::CellKey>(host::pack(kColors[2])) << 40;
  const host::Tile high = banded(1, 3, {255, 0, 0});
  const host::Tile low = banded(6, 9, {0, 255, 0});
  const host::Tile blank = banded(0, 0, {});
  const host::Tile* tiles[] = {&high, &low, &blank, &high};
  auto cell = [&](int which) {
    const host::Tile& tile = *tiles[which];
    if (!canvas_.shows(10, 8, 10, 10, paper | static_cast<host::CellKey>(which % 3 + 1))) {
      canvas_.draw(10, 8, tile, paper | static_cast<host::CellKey>(which % 3 + 1));
    }
    painter_.cell(10, 8, tile);
  };
  run({true, 0, 0, kWidth, kHeight, 0});
  run({true, 4, 4, 40, 20, 2});
  for (int refill = 0; refill < 2; ++refill) {
    for (int which = 0; which < 4; ++which) {
      if (refill) run({true, 4, 4, 40, 20, 2});
      cell(which);
      publish();
      ASSERT_TRUE(front_ == painter_.rgb()) << "cell " << which << ", refill " << refill;
    }
  }
  // The box refilled with no cell on it: the box colour shows where the cell was.
  run({true, 4, 4, 40, 20, 2});
  publish();
  EXPECT_TRUE(front_ == painter_.rgb());
}

// A canvas made anew knows nothing of what it showed: the same fill paints again.
TEST_F(CanvasTest, ResizeForgetsTheFilledAreas) {
  canvas_.forget();  // as a change of font does
  run({true, 0, 0, kWidth, kHeight, 1});
  publish();
  canvas_.resize(kWidth, kHeight);
  painter_ = Painter(kWidth, kHeight);
  front_.assign(front_.size(), 0);
  run({true, 0, 0, kWidth, kHeight, 1});
  publish();
  EXPECT_TRUE(front_ == painter_.rgb());
}

// Turning tracking off paints what the covered cells owe; what is drawn while it is off
// is not known to the cells and fills kept from before.
TEST_F(CanvasTest, TrackingOffAndOnAgainForgetsTheCellsAndFills) {
  const host::Tile tiles[] = {banded_tile(10, 8, 2, 5, kColors[2], {255, 0, 0}),
                              banded_tile(10, 8, 3, 6, kColors[2], {0, 255, 0}),
                              banded_tile(10, 8, 1, 4, kColors[2], {0, 0, 255})};
  auto cell = [&](int i) { put(6 + 12 * i, 8, tiles[i], paper_key(kColors[2], i + 1)); };
  const Op box = {true, 4, 4, 40, 20, 2};
  run({true, 0, 0, kWidth, kHeight, 3});
  run(box);
  for (int i = 0; i < 3; ++i) cell(i);
  publish();
  run(box);  // all three covered: the first and the last owe the box colour
  cell(1);
  canvas_.set_tracking(false);
  publish();
  ASSERT_TRUE(front_ == painter_.rgb());
  run({true, 0, 0, kWidth, kHeight, 0});
  publish();
  canvas_.set_tracking(true);
  run(box);
  cell(1);
  publish();
  EXPECT_TRUE(front_ == painter_.rgb());
}

// A box refilled under two cells covers both; one drawn again and then painted over or
// replaced leaves the other still owed its box colour at the publish.
TEST_F(CanvasTest, CoveredCellIsPaintedAfterAnotherCellIsRemovedOrReplaced) {
  const host::Tile left = banded_tile(10, 8, 2, 5, kColors[2], {255, 0, 0});
  const host::Tile right = banded_tile(10, 8, 3, 6, kColors[2], {0, 255, 0});
  const host::Tile other = banded_tile(10, 8, 1, 2, kColors[2], {0, 0, 255});
  const Op box = {true, 4, 4, 56, 30, 2};
  for (const bool replaced : {false, true}) {
    run({true, 0, 0, kWidth, kHeight, 3});
    run(box);
    put(6, 8, left, paper_key(kColors[2], 1));
    put(30, 8, right, paper_key(kColors[2], 2));
    publish();
    run(box);
    put(30, 8, right, paper_key(kColors[2], 2));
    if (replaced) {
      put(30, 8, other, paper_key(kColors[2], 3));
    } else {
      run({true, 30, 8, 10, 8, 0});  // over the right cell only
    }
    publish();
    ASSERT_TRUE(front_ == painter_.rgb()) << (replaced ? "replaced" : "painted over");
  }
}

// A cell drawn exactly over another of the same paper writes only the rows of either
// one's ink; drawn again, it writes nothing.
TEST_F(CanvasTest, CellReplacingAnotherCopiesOnlyTheRowsOfEitherInk) {
  const host::Tile tiles[] = {banded_tile(10, 10, 1, 3, kColors[2], {255, 0, 0}),
                              banded_tile(10, 10, 6, 9, kColors[2], {0, 255, 0}),
                              banded_tile(10, 10, 0, 0, kColors[2], {}),
                              banded_tile(10, 10, 1, 3, kColors[2], {255, 0, 0})};
  const int rows[] = {0, 8, 3, 2, 0};  // the span of both inks: high then low, low, high
  run({true, 0, 0, kWidth, kHeight, 2});
  put(10, 8, tiles[0], paper_key(kColors[2], 1));
  publish();
  for (int i = 1; i <= 4; ++i) {
    const int which = i == 4 ? 3 : i;
    put(10, 8, tiles[which], paper_key(kColors[2], which % 3 + 1));
    EXPECT_LE(publish(), static_cast<std::size_t>(rows[i]) * 10 * 3) << "step " << i;
    ASSERT_TRUE(front_ == painter_.rgb()) << "step " << i;
  }
}

// A cell drawn exactly over another on a paper whose key differs in one bit only (the
// lowest of blue, the highest of red) is written in full.
TEST_F(CanvasTest, CellReplacingAnotherOnAnotherPaperIsWrittenInFull) {
  const host::Rgb pairs[][2] = {{{0, 0, 100}, {0, 0, 101}}, {{0, 0, 100}, {128, 0, 100}}};
  for (const auto& pair : pairs) {
    const host::Tile first = banded_tile(10, 10, 1, 3, pair[0], {255, 0, 0});
    const host::Tile second = banded_tile(10, 10, 6, 9, pair[1], {0, 255, 0});
    put(10, 8, first, paper_key(pair[0], 1));
    publish();
    put(10, 8, second, paper_key(pair[1], 1));
    publish();
    ASSERT_TRUE(front_ == painter_.rgb()) << int{pair[1].red} << " " << int{pair[1].blue};
  }
}

// A covered cell on another colour than the fill is painted over in full, not in its
// ink rows only; these papers are one bit away from the fill's colour in a key.
TEST_F(CanvasTest, CoveredCellOnAnotherPaperIsPaintedOverInFull) {
  const host::Rgb fill = {0x20, 0x20, 0x20};
  const host::Rgb papers[] = {{0x10, 0x10, 0x10}, {0x40, 0x40, 0x40}};
  for (const host::Rgb paper : papers) {
    const host::Tile tile = banded_tile(8, 6, 2, 3, paper, {255, 255, 0});
    auto box = [&] {
      canvas_.fill(4, 4, 40, 20, fill);
      painter_.fill(4, 4, 40, 20, fill);
    };
    box();
    put(10, 8, tile, paper_key(paper, 1));
    publish();
    box();  // the cell is covered and not drawn again
    publish();
    ASSERT_TRUE(front_ == painter_.rgb()) << int{paper.red};
  }
}

// More cells than the canvas keeps track of: it forgets some, and still shows them all.
TEST_F(CanvasTest, ManyCellsAtOnceAreAllShown) {
  constexpr int kW = 600, kH = 400;  // more cells than the canvas has slots for
  canvas_.resize(kW, kH);
  painter_ = Painter(kW, kH);
  front_.assign(static_cast<std::size_t>(kW) * kH * 3, 0);
  for (int round = 0; round < 4; ++round) {
    // The same fill each round under cells that do not overlap, a third left out in turn.
    run({true, 0, 0, kW, kH, 3});
    for (int y = 0; y + 10 <= kH; y += 11) {
      for (int x = 0; x + 12 <= kW; x += 13) {
        if ((x / 13 + y / 11 + round) % 3 == 0) continue;
        run({false, x, y, 0, 0, 1 + (x * 7 + y + round) % 11});
      }
    }
    publish();
    ASSERT_TRUE(front_ == painter_.rgb()) << "round " << round;
  }
}

// Covered cells pushed out of their slots by new cells elsewhere still get the colour
// painted over them: a fifth of a grid of cells, covered by a refill, then the rest of
// the grid, more cells than the canvas has slots.
TEST_F(CanvasTest, CellsPushedOutOfFullSlotsArePaintedWhatTheyOwe) {
  constexpr int kW = 600, kH = 400;
  canvas_.resize(kW, kH);
  painter_ = Painter(kW, kH);
  front_.assign(static_cast<std::size_t>(kW) * kH * 3, 0);
  const host::Tile tile = banded_tile(12, 10, 3, 7, kColors[2], {255, 255, 255});
  const Op all = {true, 0, 0, kW, kH, 2};
  auto grid = [&](bool fifth) {
    for (int i = 0; i < (kW / 12) * (kH / 10); ++i) {
      if ((i % 5 == 0) == fifth) put(i % (kW / 12) * 12, i / (kW / 12) * 10, tile, paper_key(kColors[2], 1));
    }
  };
  run(all);
  grid(true);
  publish();
  run(all);  // covers them: not drawn again, they owe the fill's colour
  grid(false);
  publish();
  EXPECT_TRUE(front_ == painter_.rgb());
}

// More cells than slots, then fills over parts of them and every cell drawn again: the
// cells that pushed others out of their slots are still known where they lie.
TEST_F(CanvasTest, CellsThatPushedOthersOutAreFoundUnderLaterFills) {
  constexpr int kW = 600, kH = 400;
  canvas_.resize(kW, kH);
  painter_ = Painter(kW, kH);
  front_.assign(static_cast<std::size_t>(kW) * kH * 3, 0);
  const host::Tile tiles[] = {banded_tile(12, 10, 3, 7, kColors[2], {255, 255, 255}),
                              banded_tile(12, 10, 2, 8, kColors[2], {0, 0, 0})};
  auto grid = [&](int round) {
    for (int i = 0; i < (kW / 12) * (kH / 10); ++i) {
      const int which = (i + round) % 2;
      put(i % (kW / 12) * 12, i / (kW / 12) * 10, tiles[which], paper_key(kColors[2], 1 + which));
    }
  };
  run({true, 0, 0, kW, kH, 2});
  for (int round = 0; round < 4; ++round) {
    grid(round);
    publish();
    ASSERT_TRUE(front_ == painter_.rgb()) << "round " << round;
    run({true, round * 60, 0, 300, kH, round % 2 ? 1 : 3});
    run({true, 300 - round * 60, 100, 300, 200, 2});
  }
  grid(0);
  publish();
  EXPECT_TRUE(front_ == painter_.rgb());
}

TEST_F(CanvasTest, WithoutTrackingEveryDrawingIsCopiedAndShownTheSame) {
  canvas_.set_tracking(false);
  const Op box = {true, 4, 4, 50, 20, 2};
  run(box);
  publish();
  run(box);
  EXPECT_EQ(publish(), 50u * 20 * 3);
  const Op cell = {false, 10, 10, 0, 0, 5};
  run(cell);
  publish();
  run(cell);
  EXPECT_EQ(publish(), static_cast<std::size_t>(tiles_[5].width) * tiles_[5].height * 3);
  for (int batch = 0; batch < 200; ++batch) {
    for (int i = 0; i < 10; ++i) run(random_op());
    publish();
    ASSERT_TRUE(front_ == painter_.rgb()) << "after batch " << batch;
  }
}

// Rows are compared and copied in steps whose last one overlaps the one before: a row
// that differs from the pixels under it in any one byte is written, one that differs in
// none is not. Every byte of rows short, stepped and long.
TEST(CanvasRows, EveryByteOfARowCountsAndIsCopied) {
  constexpr int kW = 48, kH = 4, kX = 3, kY = 1;
  auto canvas = std::make_unique<host::Canvas>();
  std::vector<std::uint8_t> front;
  for (int width = 1; width <= 40; ++width) {
    host::Tile old_tile;
    old_tile.width = width;
    old_tile.height = 2;
    old_tile.ink_bottom = 2;
    for (int i = 0; i < width * 2 * 3; ++i) {
      old_tile.rgb.push_back(static_cast<std::uint8_t>(i * 37 + width));
    }
    for (int byte = 0; byte < width * 3; ++byte) {
      host::Tile new_tile = old_tile;
      new_tile.rgb[static_cast<std::size_t>(width * 3 + byte)] ^= 0x80;  // on its second row
      canvas->resize(kW, kH);
      front.assign(static_cast<std::size_t>(kW) * kH * 3, 0);
      canvas->draw(kX, kY, old_tile, 1);
      canvas->publish(front.data());
      // Forgotten, the cells are compared row by row with what lies under them.
      canvas->forget();
      canvas->draw(kX, kY, new_tile, 2);
      EXPECT_EQ(canvas->publish(front.data()), static_cast<std::size_t>(width) * 3)
          << "width " << width << ", byte " << byte << ": only the changed row is copied";
      std::vector<std::uint8_t> expected(static_cast<std::size_t>(kW) * kH * 3, 0);
      for (int row = 0; row < 2; ++row) {
        for (int i = 0; i < width * 3; ++i) {
          expected[(static_cast<std::size_t>(kY + row) * kW + kX) * 3 + i] =
              new_tile.rgb[static_cast<std::size_t>(row * width * 3 + i)];
        }
      }
      ASSERT_TRUE(front == expected) << "width " << width << ", byte " << byte;
      canvas->forget();
      canvas->draw(kX, kY, new_tile, 2);
      ASSERT_EQ(canvas->publish(front.data()), 0u)
          << "width " << width << ", byte " << byte << ": the same pixels again";
    }
  }
}

}  // namespace
