#include "host/canvas.h"

#include <algorithm>
#include <cstring>

namespace host {
namespace {

// Rows of a cell are a few dozen bytes: 16-byte steps inline (the last one overlapping)
// beat a call to the library's copy and compare.
struct Chunk {
  std::uint64_t low, high;
};

inline Chunk load(const std::uint8_t* p) {
  Chunk chunk;
  std::memcpy(&chunk, p, 16);
  return chunk;
}

inline bool same(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  if (n < 16 || n > 96) return std::memcmp(a, b, n) == 0;
  Chunk x = load(a + n - 16), y = load(b + n - 16);
  std::uint64_t differ = (x.low ^ y.low) | (x.high ^ y.high);
  for (std::size_t i = 0; i + 16 < n; i += 16) {
    x = load(a + i);
    y = load(b + i);
    differ |= (x.low ^ y.low) | (x.high ^ y.high);
  }
  return differ == 0;
}

inline void copy(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
  if (n < 16 || n > 96) {
    std::memcpy(to, from, n);
    return;
  }
  for (std::size_t i = 0; i + 16 < n; i += 16) std::memcpy(to + i, from + i, 16);
  std::memcpy(to + n - 16, from + n - 16, 16);
}

// Takes [cut_from, cut_to) off the span [*from, *to) when it covers one end of it; false
// when it lies inside, where what is left would be two spans.
bool trim(std::int32_t* from, std::int32_t* to, std::int32_t cut_from, std::int32_t cut_to) {
  if (cut_from <= *from) {
    *from = cut_to;
  } else if (*to <= cut_to) {
    *to = cut_from;
  } else {
    return false;
  }
  return true;
}

}  // namespace

Canvas::Rect Canvas::Rect::meet(const Rect& o) const {
  return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
          std::min(bottom, o.bottom)};
}

Canvas::Rect Canvas::Rect::without(const Rect& cut) const {
  if (!meets(cut)) return *this;
  Rect rest = *this;
  if (cut.top <= top && bottom <= cut.bottom) {
    if (trim(&rest.left, &rest.right, cut.left, cut.right)) return rest;
  } else if (cut.left <= left && right <= cut.right) {
    if (trim(&rest.top, &rest.bottom, cut.top, cut.bottom)) return rest;
  }
  return {};
}

Canvas::Rect Canvas::clip(std::int64_t x, std::int64_t y, std::int64_t w,
                          std::int64_t h) const {
  if (w <= 0 || h <= 0) return {};
  return {static_cast<std::int32_t>(std::clamp<std::int64_t>(x, 0, width_)),
          static_cast<std::int32_t>(std::clamp<std::int64_t>(y, 0, height_)),
          static_cast<std::int32_t>(std::clamp<std::int64_t>(x + w, 0, width_)),
          static_cast<std::int32_t>(std::clamp<std::int64_t>(y + h, 0, height_))};
}

void Canvas::resize(int width, int height) {
  width_ = width;
  height_ = height;
  back_.assign(static_cast<std::size_t>(width) * height * 3, 0);
  for (Mark& mark : marks_) mark = Mark();
  live_count_ = 0;
  covered_ = 0;
  filled_count_ = 0;
  change_left_.assign(static_cast<std::size_t>(height), static_cast<std::int16_t>(width));
  change_right_.assign(static_cast<std::size_t>(height), 0);
  changed_top_ = height;
  changed_bottom_ = 0;
  pattern_.assign(static_cast<std::size_t>(width) * 3, 0);
  pattern_made_ = false;
}

void Canvas::set_tracking(bool on) {
  forget();
  tracking_ = on;
}

void Canvas::remove(Mark& mark) {
  if (mark.state == Mark::kCovered) --covered_;
  const std::uint16_t last = live_[--live_count_];
  live_[mark.live_at] = last;
  marks_[last].live_at = mark.live_at;
  mark.state = Mark::kFree;
}

void Canvas::settle(Mark& mark) {
  if (mark.state != Mark::kCovered) return;
  Rect area = mark.area;
  // A cell on the fill's own colour differs from it in its ink rows only.
  if (static_cast<std::uint32_t>(mark.key >> 40) == pack(mark.color)) {
    area.top = std::max<std::int32_t>(area.top, static_cast<std::int32_t>(mark.y + mark.ink_top));
    area.bottom =
        std::min<std::int32_t>(area.bottom, static_cast<std::int32_t>(mark.y + mark.ink_bottom));
  }
  if (!area.empty()) paint(area, mark.color);
}

void Canvas::begin_line(std::int64_t x, std::int64_t y, int h) {
  line_ = clip(x, y, static_cast<std::int64_t>(width_) - x, h);
  in_line_ = !line_.empty();
  line_listed_ = false;  // listed when a cell first needs it
}

void Canvas::list_line() {
  line_count_ = 0;
  for (std::size_t i = 0; i < live_count_; ++i) {
    if (marks_[live_[i]].area.meets(line_)) line_marks_[line_count_++] = live_[i];
  }
  line_listed_ = true;
}

void Canvas::cut(Mark& mark, const Rect& cut, const Rect* keep) {
  if (mark.state == Mark::kCovered) {
    // Its pixels become its fill's colour, which the filled area under it has anyway.
    settle(mark);
    remove(mark);
    return;
  }
  const Rect rest = mark.area.without(cut);
  if (!rest.empty()) {
    mark.area = rest;  // the rest still shows its part of the cell
    mark.whole = false;
    return;
  }
  drop_filled(mark.area, keep);
  remove(mark);
}

void Canvas::drop_filled(const Rect& area, const Rect* keep) {
  for (std::size_t i = filled_count_; i-- > 0;) {
    if (!filled_[i].area.meets(area) || (keep && filled_[i].area == *keep)) continue;
    filled_[i] = filled_[--filled_count_];
  }
}

void Canvas::forget() {
  for (std::size_t i = 0; i < live_count_; ++i) settle(marks_[live_[i]]);
  for (std::size_t i = 0; i < live_count_; ++i) marks_[live_[i]].state = Mark::kFree;
  live_count_ = 0;
  covered_ = 0;
  filled_count_ = 0;
}

void Canvas::fill(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
                  Rgb color) {
  const Rect area = clip(x, y, w, h);
  if (area.empty()) return;
  if (!tracking_) {
    paint(area, color);
    return;
  }
  bool same = false;
  for (std::size_t i = 0; i < filled_count_; ++i) {
    if (filled_[i].area == area && pack(filled_[i].color) == pack(color)) same = true;
  }
  if (same) {
    // The area is this colour already but for the cells on it: those are covered on
    // paper, and painted only if they are not drawn again.
    for (std::size_t i = live_count_; i-- > 0;) {
      Mark& mark = marks_[live_[i]];
      if (!mark.area.meets(area)) continue;
      if (area.holds(mark.area)) {
        if (mark.state == Mark::kShown) ++covered_;
        mark.state = Mark::kCovered;
        mark.color = color;
        continue;
      }
      const Rect part = mark.area.meet(area);
      cut(mark, area, &area);
      paint(part, color);
    }
    return;
  }
  for (std::size_t i = live_count_; i-- > 0;) {
    Mark& mark = marks_[live_[i]];
    if (!mark.area.meets(area)) continue;
    if (area.holds(mark.area)) {
      remove(mark);
    } else {
      cut(mark, area);
    }
  }
  drop_filled(area);
  paint(area, color);
  if (filled_count_ < kMaxFilled) filled_[filled_count_++] = {area, color};
}

void Canvas::redraw(Mark& old, const Tile& tile, CellKey key) {
  const CellKey kBackground = 0xffffffULL << 40;
  const Rect& area = old.area;
  const std::int64_t y = old.y;
  // On the same background only the rows with ink in either cell can differ.
  std::int64_t from = area.top;
  std::int64_t to = area.bottom;
  if ((old.key & kBackground) == (key & kBackground)) {
    const bool old_ink = old.ink_bottom > old.ink_top;
    const bool new_ink = tile.ink_bottom > tile.ink_top;
    from = std::min(old_ink ? y + old.ink_top : to, new_ink ? y + tile.ink_top : to);
    to = std::max(old_ink ? y + old.ink_bottom : from, new_ink ? y + tile.ink_bottom : from);
    from = std::max<std::int64_t>(from, area.top);
    to = std::min<std::int64_t>(to, area.bottom);
  }
  if (from < to) {
    blit({area.left, static_cast<std::int32_t>(from), area.right, static_cast<std::int32_t>(to)},
         tile, old.x, y, false);
  }
  if (old.state == Mark::kCovered) --covered_;
  old.state = Mark::kShown;
  old.whole = true;  // the new cell is all of this area
  old.key = key;
  old.ink_top = static_cast<std::int16_t>(tile.ink_top);
  old.ink_bottom = static_cast<std::int16_t>(tile.ink_bottom);
}

Canvas::Mark& Canvas::take_slot(std::int64_t x, std::int64_t y) {
  const std::size_t first = first_slot(x, y);
  std::size_t way = 0;
  while (way + 1 < kWays && marks_[(first + way) & (marks_.size() - 1)].state != Mark::kFree) {
    ++way;
  }
  Mark& mark = marks_[(first + way) & (marks_.size() - 1)];
  if (mark.state != Mark::kFree) {
    // Other cells have all its slots: one is forgotten to make room.
    settle(mark);
    if (mark.state == Mark::kShown) drop_filled(mark.area);
    remove(mark);
  }
  return mark;
}

void Canvas::draw(std::int64_t x, std::int64_t y, const Tile& tile, CellKey key) {
  const Rect area = clip(x, y, tile.width, tile.height);
  if (area.empty()) return;
  if (!tracking_) {
    blit(area, tile, x, y);
    return;
  }
  if (Mark* old = find(x, y); old && old->area == area) {
    // Exactly on another cell, and cells do not overlap: nothing else lies under it.
    redraw(*old, tile, key);
    return;
  }
  // Within a line only the cells that met the line at its start can meet this one (the
  // line's own cells do not overlap); a slot they left may hold one of those since.
  const bool in_line = in_line_ && line_.holds(area);
  if (in_line && !line_listed_) list_line();
  const std::size_t candidates = in_line ? line_count_ : live_count_;
  for (std::size_t i = candidates; i-- > 0;) {
    Mark& mark = marks_[in_line ? line_marks_[i] : live_[i]];
    if (mark.state == Mark::kFree || !mark.area.meets(area)) continue;
    if (area.holds(mark.area)) {
      remove(mark);
    } else {
      cut(mark, area);
    }
  }
  blit(area, tile, x, y);
  Mark& mark = take_slot(x, y);
  mark.state = Mark::kShown;
  mark.whole = true;
  mark.ink_top = static_cast<std::int16_t>(tile.ink_top);
  mark.ink_bottom = static_cast<std::int16_t>(tile.ink_bottom);
  mark.x = x;
  mark.y = y;
  mark.area = area;
  mark.key = key;
  mark.live_at = static_cast<std::uint16_t>(live_count_);
  live_[live_count_++] = static_cast<std::uint16_t>(&mark - marks_.data());
}

void Canvas::paint(const Rect& area, Rgb color) {
  if (!pattern_made_ || pack(color) != pack(pattern_color_)) {
    pattern_[0] = color.red;
    pattern_[1] = color.green;
    pattern_[2] = color.blue;
    // Doubling copies: a whole row of the colour in a few calls.
    std::size_t done = 3;
    const std::size_t row = static_cast<std::size_t>(width_) * 3;
    while (done < row) {
      const std::size_t more = std::min(done, row - done);
      std::memcpy(&pattern_[done], &pattern_[0], more);
      done += more;
    }
    pattern_color_ = color;
    pattern_made_ = true;
  }
  copy_rows(area, pattern_.data(), 0, tracking_);
}

// The rows of `area` from `source` (`source_stride` bytes a row; 0: the same row for all),
// written where they differ with `compare`; the rows written count as changed. Pointers
// and sizes live in locals: byte stores could alias any member.
void Canvas::copy_rows(const Rect& area, const std::uint8_t* source, std::size_t source_stride,
                       bool compare) {
  const std::size_t bytes = static_cast<std::size_t>(area.right - area.left) * 3;
  const std::size_t stride = static_cast<std::size_t>(width_) * 3;
  std::uint8_t* row =
      back_.data() + (static_cast<std::size_t>(area.top) * width_ + area.left) * 3;
  std::int16_t* const lefts = change_left_.data();
  std::int16_t* const rights = change_right_.data();
  const auto left = static_cast<std::int16_t>(area.left);
  const auto right = static_cast<std::int16_t>(area.right);
  int first = -1;
  int last = -1;
  for (int y = area.top; y < area.bottom; ++y, row += stride, source += source_stride) {
    if (compare && same(row, source, bytes)) continue;
    copy(row, source, bytes);
    if (left < lefts[y]) lefts[y] = left;
    if (right > rights[y]) rights[y] = right;
    if (first < 0) first = y;
    last = y;
  }
  if (first >= 0) {
    if (first < changed_top_) changed_top_ = first;
    if (last >= changed_bottom_) changed_bottom_ = last + 1;
  }
}

void Canvas::blit(const Rect& area, const Tile& tile, std::int64_t x, std::int64_t y,
                  bool compare) {
  const std::uint8_t* source =
      &tile.rgb[(static_cast<std::size_t>(area.top - y) * tile.width + (area.left - x)) * 3];
  copy_rows(area, source, static_cast<std::size_t>(tile.width) * 3, compare && tracking_);
}

std::size_t Canvas::publish(std::uint8_t* front, Bounds* copied_area) {
  for (std::size_t i = live_count_; covered_ > 0 && i-- > 0;) {
    Mark& mark = marks_[live_[i]];
    if (mark.state != Mark::kCovered) continue;
    settle(mark);
    remove(mark);
  }
  const std::size_t stride = static_cast<std::size_t>(width_) * 3;
  std::size_t copied = 0;
  for (int y = changed_top_; y < changed_bottom_; ++y) {
    const int left = change_left_[y];
    const int right = change_right_[y];
    if (left >= right) continue;
    const std::size_t at = y * stride + static_cast<std::size_t>(left) * 3;
    const std::size_t bytes = static_cast<std::size_t>(right - left) * 3;
    copy(front + at, &back_[at], bytes);
    copied += bytes;
    if (copied_area) copied_area->add(left, y, right, y + 1);
    change_left_[y] = static_cast<std::int16_t>(width_);
    change_right_[y] = 0;
  }
  changed_top_ = height_;
  changed_bottom_ = 0;
  return copied;
}

}  // namespace host
