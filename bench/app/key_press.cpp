#include "bench/app/key_press.h"

#include <cstring>

#include "app/app.h"
#include "core/calc.h"
#include "host/display.h"
#include "host/events.h"
#include "host/application.h"
#include "host/reset.h"
#include "screen/screen.h"
#include "sim/run/harness.h"
#include "sim/run/harness_reset.h"

namespace bench {
namespace {

// Which of each pair of presses comes next.
bool right_next = true;
bool select_next = true;

// The key of the next press of `which`, and whether the text is to be put back first.
std::int32_t next_key(Press which, bool* put_back) {
  *put_back = false;
  switch (which) {
    case Press::kSelect:
      *put_back = true;
      return kSelectKey;
    case Press::kSelectDelete: {
      const bool select = select_next;
      select_next = !select_next;
      return select ? kSelectKey : kDeleteKey;
    }
    case Press::kArrow:
    default: {
      const bool right = right_next;
      right_next = !right_next;
      return right ? kRightKey : kLeftKey;
    }
  }
}

void put_text_back() { std::memcpy(calc_string, kTwentyCharacters, sizeof kTwentyCharacters); }

}  // namespace

bool fresh_start(std::string* why) {
  host::reset_all();
  if (!host::display::load_font("DejaVu Sans", why)) return false;
  sim::reset_calculator_state();
  put_text_back();
  display_on = 1;
  right_next = true;
  select_next = true;
  return true;
}

bool draw_main_screen(std::string* why) {
  if (!fresh_start(why)) return false;
  sim::draw_main_screen();
  return true;
}

void press(Press which) {
  bool put_back = false;
  const std::int32_t key = next_key(which, &put_back);
  if (put_back) put_text_back();
  ProcessButtonEvent(key, 1);
  ProcessButtonEvent(key, 0);
}

bool EventPath::start(std::string* why) {
  if (!fresh_start(why)) return false;
  if (JumpStart() != 0) {
    *why = "the application could not be started";
    return false;
  }
  // The first record is handed out once the start-up is over.
  released_ = 0;
  host::events::post_button(kSelectKey, 0);
  host::events::wait_released(++released_);
  updates_ = host::display::update_count();
  return true;
}

void EventPath::press(Press which) {
  bool put_back = false;
  const std::int32_t key = next_key(which, &put_back);
  // The application waits in EMGetEvent, its last record released: the text is ours.
  if (put_back) put_text_back();
  host::events::post_button(key, 1);
  host::events::post_button(key, 0);
  released_ += 2;
  host::events::wait_released(released_);
}

void EventPath::stop() {
  host::events::post_button(kEMButtonExit, 1);
  host::application::join();
}

std::uint64_t EventPath::updates_since_start() const {
  return host::display::update_count() - updates_;
}

std::size_t changed_pixels(Press which) {
  std::string why;
  if (!draw_main_screen(&why)) return 0;
  // The 20 characters on the LCD, as before a press that appends the digit.
  Update_calc_numbers();
  GMNUpdateDisplayPort();
  const host::Image before = host::display::front_buffer();
  press(which == Press::kSelect ? Press::kSelectDelete : which);
  const host::Image after = host::display::front_buffer();
  std::size_t changed = 0;
  for (std::size_t i = 0; i + 2 < before.rgb.size(); i += 3) {
    changed += std::memcmp(&before.rgb[i], &after.rgb[i], 3) != 0 ? 1 : 0;
  }
  return changed;
}

ChangedCopy::ChangedCopy(std::size_t pixels) : source_(pixels * 3, 1), target_(pixels * 3) {}

void ChangedCopy::copy() { std::memcpy(target_.data(), source_.data(), target_.size()); }

}  // namespace bench
