#include "bench/app/key_press.h"

#include <cstring>

#include "core/calc.h"
#include "host/display.h"
#include "host/reset.h"
#include "screen/screen.h"
#include "sim/run/harness.h"
#include "sim/run/harness_reset.h"

namespace bench {
namespace {

constexpr int kTextRows = 24;

int glyph_width(char c) {
  switch (c) {
    case '*': return 11;
    case '+': return 20;
    case '-': return 8;
    case '.': return 6;
    case '/': return 10;
    default: return 12;
  }
}

std::size_t cells(const char* text, std::size_t length) {
  std::size_t pixels = 0;
  for (std::size_t i = 0; i < length; ++i) pixels += glyph_width(text[i]) * kTextRows;
  return pixels;
}

bool right_next = true;

}  // namespace

bool fresh_start(std::string* why) {
  host::reset_all();
  if (!host::display::load_font("DejaVu Sans", why)) return false;
  sim::reset_calculator_state();
  display_on = 1;
  right_next = true;
  return true;
}

bool draw_main_screen(std::string* why) {
  if (!fresh_start(why)) return false;
  sim::draw_main_screen();
  return true;
}

void select_press() {
  std::memcpy(calc_string, kTwentyCharacters, sizeof kTwentyCharacters);
  ProcessButtonEvent(kSelectKey, 1);
  ProcessButtonEvent(kSelectKey, 0);
}

void arrow_press() {
  const std::int32_t key = right_next ? kRightKey : kLeftKey;
  right_next = !right_next;
  ProcessButtonEvent(key, 1);
  ProcessButtonEvent(key, 0);
}

std::size_t select_repaint_pixels() {
  const std::size_t box = 276 * 32;
  const std::size_t strip = 6 * 39;
  // The text after the press: the 20 characters and the digit "5".
  return box + strip + cells(kTwentyCharacters, sizeof kTwentyCharacters - 1) + cells("5", 1);
}

std::size_t arrow_repaint_pixels() { return cells(symbols, sizeof symbols); }

std::size_t front_buffer_bytes() {
  return static_cast<std::size_t>(host::display::kDefaultWidth) *
         host::display::kDefaultHeight * 3;
}

CopyBaseline::CopyBaseline(std::size_t repaint)
    : source_(repaint * 3 + front_buffer_bytes(), 1),
      back_(repaint * 3),
      front_(front_buffer_bytes()) {}

void CopyBaseline::copy() {
  std::memcpy(back_.data(), source_.data(), back_.size());
  std::memcpy(front_.data(), source_.data() + back_.size(), front_.size());
}

}  // namespace bench
