// The key presses the benchmarks and the instruction-count driver repeat, on the main
// screen of the host's graphics service, called directly or through the host's event
// manager, and the pixels each one changes on the LCD.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/em.h"

namespace bench {

constexpr std::int32_t kSelectKey = kEMButtonSelect;
constexpr std::int32_t kDeleteKey = kEMButtonDelete;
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

// The presses, each with its release and one display update:
enum class Press {
  // Select on "5" appending to the 20-character expression, put back before the press:
  // the LCD already shows the 21 characters, which are drawn again.
  kSelect,
  // Select appending "5" to the 20 characters and Delete taking it away, by turns: the
  // text moves by one digit each time.
  kSelectDelete,
  // The right and left arrows by turns: the highlight moves between "5" and "6".
  kArrow,
};

// One press called directly (ProcessButtonEvent on this thread, after draw_main_screen).
void press(Press which);

// The application on its own thread in its event loop, each press posted to the host's
// event manager (press and release records) and waited for.
class EventPath {
 public:
  // fresh_start, JumpStart, and the main screen up. False, with `why`, on failure.
  bool start(std::string* why);
  void press(Press which);
  // The exit key; waits for the application to end.
  void stop();
  std::uint64_t updates_since_start() const;

 private:
  std::uint64_t released_ = 0;
  std::uint64_t updates_ = 0;
};

// Pixels of the LCD that one press changes (measured: the front buffer before and after).
std::size_t changed_pixels(Press which);

// The physical limit of a press: memcpy of the bytes of the pixels it changes.
class ChangedCopy {
 public:
  explicit ChangedCopy(std::size_t pixels);
  void copy();

 private:
  std::vector<unsigned char> source_;
  std::vector<unsigned char> target_;
};

}  // namespace bench
