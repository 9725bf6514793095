// The two key presses the benchmarks and the instruction-count driver repeat, on the
// main screen of the host's graphics service, with the pixels each batch repaints.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/em.h"

namespace bench {

constexpr std::int32_t kSelectKey = kEMButtonSelect;
constexpr std::int32_t kRightKey = kEMButtonRight;
constexpr std::int32_t kLeftKey = kEMButtonLeft;

// The 20-character expression a Select press appends a digit to, all four operators in it.
inline constexpr const char kTwentyCharacters[] = "1234+567-89*1011/121";

// Resets the host, loads the font and puts the calculator back to its start values with
// the highlight on "5". False, with `why`, when the font cannot be loaded.
bool fresh_start(std::string* why);

// fresh_start, then draws the main screen as the application does at start
// (SetupGraphics, the two views, the soft-key bar, one update). Call on the thread that
// presses the keys. False, with `why`, when the font cannot be loaded.
bool draw_main_screen(std::string* why);

// Select on "5" appending to the 20-character expression (put back before the press),
// then the release. Draws the expression view and pushes one update.
void select_press();

// The right and left arrows by turns (right first), each press with its release. Draws
// the sixteen keys and pushes one update.
void arrow_press();

// Pixels a batch repaints, by the expression view's glyph width table: each text cell is
// its character's width by 24 rows (the line height at size 24).
std::size_t select_repaint_pixels();  // box, strip, and the 21 cells of the text drawn
std::size_t arrow_repaint_pixels();   // the sixteen key cells
std::size_t front_buffer_bytes();     // one copy of the 288 x 216 RGB port

// The baseline of a batch: memcpy of `repaint` RGB pixels, then of one front buffer.
class CopyBaseline {
 public:
  explicit CopyBaseline(std::size_t repaint);
  void copy();

 private:
  std::vector<unsigned char> source_;
  std::vector<unsigned char> back_;
  std::vector<unsigned char> front_;
};

}  // namespace bench
