// The display port's back buffer, which knows what some of its areas show so that
// drawing them again costs nothing, and which rows it changed since the last publish,
// so that publishing copies only those.
//
// What it knows (all rectangles clipped to the port):
// - a shown cell: a cell rectangle whose pixels are exactly the cell of a key;
// - a covered cell: a cell rectangle that a fill has painted over on paper only; its
//   pixels still show the old cell, and the fill's colour is painted there when the
//   cell is not drawn again before anything else needs those pixels;
// - a filled area: a rectangle whose pixels are one colour, except within the cells
//   (shown or covered) that lie on it.
// Cells do not overlap one another, nor do filled areas. Whatever is not known is
// simply drawn, and a drawing writes only the rows whose pixels it changes.
//
// Nothing here is thread-safe: the graphics service calls it under its own lock.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "host/cells.h"
#include "host/image.h"

namespace host {

class Canvas {
 public:
  Canvas() { resize(1, 1); }

  // All black, nothing known, nothing changed.
  void resize(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }

  // Fills the part of the rectangle that lies in the port; 64-bit so that no sum wraps.
  void fill(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, Rgb color);

  // A cell `w` x `h` with its top left at (x, y) showing `key`: true when the back buffer
  // shows it already, or none of it lies in the port. Otherwise call draw() with its
  // pixels.
  // `w` and `h` must be the same for every call with one key; the key keeps the cell's
  // background colour where cell_key() puts it, and the tile's ink rows hold every pixel
  // of another colour.
  bool shows(std::int64_t x, std::int64_t y, int w, int h, CellKey key) {
    Mark* mark = tracking_ ? find(x, y) : nullptr;
    // A whole cell of that key at that place covers what this one would.
    if (!mark || mark->key != key || !mark->whole) {
      return x >= width_ || y >= height_ || x + w <= 0 || y + h <= 0 || w <= 0 || h <= 0;
    }
    if (mark->state == Mark::kCovered) {
      mark->state = Mark::kShown;  // the old pixels are the new ones: nothing to paint
      --covered_;
    }
    return true;
  }
  void draw(std::int64_t x, std::int64_t y, const Tile& tile, CellKey key);

  // A line of cells `h` tall from (x, y) to the right, drawn one after the other without
  // overlapping: between these two calls each cell is checked only against what was
  // there when the line began.
  void begin_line(std::int64_t x, std::int64_t y, int h);
  void end_line() { in_line_ = false; }

  // Paints what covered cells owe, then forgets everything known (the cells' pixels are
  // about to mean something else).
  void forget();

  // Brings the back buffer up to date, copies every changed row span into `front` (a
  // buffer of the same size) and starts a new batch. Returns the bytes copied; `copied`,
  // when given, grows to hold every span copied.
  std::size_t publish(std::uint8_t* front, Bounds* copied = nullptr);

  // Off: every fill and cell is painted in full and nothing is known, as a reference.
  void set_tracking(bool on);

  const std::vector<std::uint8_t>& pixels() const { return back_; }

 private:
  struct Rect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;  // right, bottom exclusive
    bool empty() const { return left >= right || top >= bottom; }
    bool operator==(const Rect& o) const {
      return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool meets(const Rect& o) const {
      return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }
    bool holds(const Rect& o) const {
      return left <= o.left && o.right <= right && top <= o.top && o.bottom <= bottom;
    }
    Rect meet(const Rect& o) const;
    // What is left of this once `cut` is taken away, when that is one rectangle (else
    // an empty one).
    Rect without(const Rect& cut) const;
  };
  struct Mark {
    enum State : std::uint8_t { kFree, kShown, kCovered };
    State state = kFree;
    bool whole = false;         // the area is all of the cell that lies in the port
    std::uint16_t live_at = 0;  // index in live_
    std::int16_t ink_top = 0;   // rows of the cell, from its top, that are not all
    std::int16_t ink_bottom = 0;  // background
    std::int64_t x = 0, y = 0;  // the cell's top left, unclipped
    Rect area;
    CellKey key = 0;
    Rgb color;  // covered: the colour painted over it on paper
  };
  struct Filled {
    Rect area;
    Rgb color;
  };
  static constexpr int kMarkBits = 10;
  static constexpr std::size_t kMaxFilled = 8;

  // A cell's slots: kWays in a row from the one its top left hashes to.
  static constexpr std::size_t kWays = 8;
  static std::size_t first_slot(std::int64_t x, std::int64_t y) {
    const std::uint64_t v = static_cast<std::uint32_t>(x) |
                            static_cast<std::uint64_t>(static_cast<std::uint32_t>(y)) << 32;
    return static_cast<std::size_t>((v * 0x9e3779b97f4a7c15ULL) >> (64 - kMarkBits));
  }
  Mark* find(std::int64_t x, std::int64_t y) {
    const std::size_t first = first_slot(x, y);
    for (std::size_t way = 0; way < kWays; ++way) {
      Mark& mark = marks_[(first + way) & (marks_.size() - 1)];
      if (mark.state != Mark::kFree && mark.x == x && mark.y == y) return &mark;
    }
    return nullptr;
  }
  Rect clip(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) const;

  // `tile` drawn exactly over the cell `old` (same place, same area) that nothing else
  // lies under: only the rows that can differ are written.
  void redraw(Mark& old, const Tile& tile, CellKey key);
  // A free slot of the cell at (x, y), or one made free by forgetting the cell there.
  Mark& take_slot(std::int64_t x, std::int64_t y);
  void remove(Mark& mark);
  // A covered cell gets its fill's colour.
  void settle(Mark& mark);
  // `cut` is about to be painted over part of the cell: the cell is settled, or keeps
  // what remains of it, or is forgotten together with the filled areas it lies on
  // (but `keep`).
  void cut(Mark& mark, const Rect& cut, const Rect* keep = nullptr);
  // Forgets the filled areas that meet `area`, but the one at `keep`.
  void drop_filled(const Rect& area, const Rect* keep = nullptr);

  void paint(const Rect& area, Rgb color);
  // Copies the rows of `area` from `tile` (top left at x, y); with `compare` only the
  // rows that differ are written and count as changed.
  void blit(const Rect& area, const Tile& tile, std::int64_t x, std::int64_t y,
            bool compare = true);
  void list_line();
  void copy_rows(const Rect& area, const std::uint8_t* source, std::size_t source_stride,
                 bool compare);

  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> back_;
  bool tracking_ = true;

  std::array<Mark, std::size_t{1} << kMarkBits> marks_;  // direct-mapped by top left
  std::array<std::uint16_t, std::size_t{1} << kMarkBits> live_{};  // slots in use
  std::size_t live_count_ = 0;
  bool in_line_ = false;
  bool line_listed_ = false;
  Rect line_;
  std::array<std::uint16_t, std::size_t{1} << kMarkBits> line_marks_{};
  std::size_t line_count_ = 0;
  std::size_t covered_ = 0;
  std::array<Filled, kMaxFilled> filled_;
  std::size_t filled_count_ = 0;

  // Per row, the span changed since the last publish (empty while left >= right).
  std::vector<std::int16_t> change_left_;
  std::vector<std::int16_t> change_right_;
  int changed_top_ = 0;
  int changed_bottom_ = 0;

  // One row of the last fill colour, to compare and copy rows against.
  std::vector<std::uint8_t> pattern_;
  Rgb pattern_color_;
  bool pattern_made_ = false;
};

}  // namespace host
