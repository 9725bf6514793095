/*
 * Turns the camera's state into text for a terminal. picture_now() gathers LCD, typed text,
 * highlighted key and LEDs into a Picture; style_for() settles colour and width for a descriptor;
 * draw() then picks the coloured picture or the plain lines. The colour form packs two pixel rows
 * into each text line, with the upper in the foreground and the lower in the background.
 */
#include "sim/capture/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/display.h"
#include "sim/camera/colors.h"
#include "sim/run/harness.h"
#include "sim/run/trace.h"

namespace sim::terminal {

namespace {

constexpr const char* kUpperHalf = "\xe2\x96\x80";  // U+2580: top pixel ink, bottom paper
constexpr const char* kDot = "\xe2\x97\x8f";        // U+25CF
constexpr const char* kReset = "\x1b[0m";
constexpr int kFallbackColumns = 80;

struct Color {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b; }
};

constexpr Color kGreen{camera::kLedGreen.r, camera::kLedGreen.g, camera::kLedGreen.b};
constexpr Color kAmber{camera::kLedAmber.r, camera::kLedAmber.g, camera::kLedAmber.b};
// Lighter than the camera's dark lens, which would not show on a dark terminal.
constexpr Color kLensOff{70, 70, 70};

std::string sgr(int kind, Color c) {  // kind 38: foreground, 48: background
  // The longest sequence, with three digits in each channel, is 19 characters and the terminator.
  char text[32];
  std::snprintf(text, sizeof text, "\x1b[%d;2;%u;%u;%um", kind, c.r, c.g, c.b);
  return text;
}

// The average of the pixels in [x0, x1) x [y0, y1), each channel rounded to nearest.
Color average(const host::Image& image, int x0, int x1, int y0, int y1) {
  std::uint64_t sum[3] = {0, 0, 0};
  for (int y = y0; y < y1; ++y) {
    const std::uint8_t* p = &image.rgb[(static_cast<std::size_t>(y) * image.width + x0) * 3];
    for (int x = x0; x < x1; ++x, p += 3) {
      sum[0] += p[0];
      sum[1] += p[1];
      sum[2] += p[2];
    }
  }
  // The area must hold at least one pixel, or this divides by zero; span() sees to that. Adding n
  // / 2 rounds: a sum of 10 over 4 pixels gives 3.
  const std::uint64_t n = static_cast<std::uint64_t>(x1 - x0) * (y1 - y0);
  return {static_cast<std::uint8_t>((sum[0] + n / 2) / n),
          static_cast<std::uint8_t>((sum[1] + n / 2) / n),
          static_cast<std::uint8_t>((sum[2] + n / 2) / n)};
}

// The pixels [from, to) that part `i` of `parts` stands for along a side of `size`.
struct Span {
  int from, to;
};
Span span(int i, int parts, int size) {
  // Each part starts where the one before ends: 10 pixels in 4 parts give [0, 2), [2, 5), [5, 7)
  // and [7, 10). The product is taken in 64 bits so that it cannot overflow.
  const int from = std::min(size - 1, static_cast<int>(static_cast<std::int64_t>(i) * size / parts));
  const int to = std::min(size, static_cast<int>(static_cast<std::int64_t>(i + 1) * size / parts));
  // With more parts than pixels some would be empty; each keeps one pixel, so a single row in 2
  // parts gives [0, 1) twice.
  return {from, std::max(from + 1, to)};
}

struct LedWords {
  Color color;
  std::string words;
};

LedWords led_words(const host::leds::Led& led) {
  const host::leds::Look look = host::leds::look(led);
  // Off wins over any blink setting.
  if (look.color == host::leds::Color::Off) return {kLensOff, "off"};
  LedWords out;
  out.color = look.color == host::leds::Color::Green ? kGreen : kAmber;
  out.words = look.color == host::leds::Color::Green ? "green" : "amber";
  if (look.blink == host::leds::Blink::Slow) out.words += ", slow blink";
  if (look.blink == host::leds::Blink::Fast) out.words += ", fast blink";
  return out;
}

std::string key_text(char highlighted) { return std::string(1, highlighted); }

}  // namespace

bool parse_color_mode(const std::string& word, ColorMode* mode) {
  // Matches exact lower-case words; for any other, `*mode` stays as it was.
  if (word == "auto") *mode = ColorMode::Auto;
  else if (word == "always") *mode = ColorMode::Always;
  else if (word == "never") *mode = ColorMode::Never;
  else return false;
  return true;
}

bool color_wanted(ColorMode mode, bool is_terminal, const char* no_color, const char* term) {
  // An explicit always or never overrides the environment and the terminal check. For auto, an
  // empty NO_COLOR counts as unset.
  if (mode != ColorMode::Auto) return mode == ColorMode::Always;
  if (no_color != nullptr && *no_color != '\0') return false;
  if (term != nullptr && std::strcmp(term, "dumb") == 0) return false;
  return is_terminal;
}

bool color_for(ColorMode mode, int fd) {
  return color_wanted(mode, isatty(fd) == 1, std::getenv("NO_COLOR"), std::getenv("TERM"));
}

int columns_for(int fd) {
  struct winsize size;
  // A terminal may report 0 columns when it does not know its size; COLUMNS is tried next, then
  // 80.
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  if (const char* columns = std::getenv("COLUMNS")) {
    char* end = nullptr;
    const long value = std::strtol(columns, &end, 10);
    // The whole value must be a number from 1 to 100000, so "80x" is refused. An overflow comes
    // back from strtol as an extreme value and fails the range check.
    if (end != columns && *end == '\0' && value > 0 && value <= 100000) {
      return static_cast<int>(value);
    }
  }
  return kFallbackColumns;
}

Picture picture_now() {
  Picture p;
  p.lcd = host::display::lcd_image();
  p.lcd_on = host::lcd::enabled();
  const Snapshot state = take_snapshot();
  // Copied, so that the text does not depend on the local snapshot.
  p.text = std::string(state.text_view());
  const char key = keypad_character(state.cursor_x, state.cursor_y);
  // '?' stands for a cursor that is on no key.
  p.highlighted = key != '\0' ? key : '?';
  p.leds = host::leds::state();
  return p;
}

std::string draw_color(const Picture& picture, int columns) {
  const host::Image& lcd = picture.lcd;
  std::string out;
  if (lcd.width > 0 && lcd.height > 0) {
    // The picture is shrunk to fit but not enlarged past one column per pixel.
    const int wide = std::clamp(columns, 1, lcd.width);
    // Pixel rows at the same scale as the columns, an even number of them.
    const int tall = std::max(
        2, static_cast<int>((static_cast<std::int64_t>(lcd.height) * wide + lcd.width) /
                            (2 * lcd.width)) * 2);
    // Only an estimate per cell; the string grows if the colours change often.
    out.reserve(static_cast<std::size_t>(tall / 2) * wide * 24);
    for (int r = 0; r < tall; r += 2) {
      Color ink, paper;
      bool first = true;
      const Span upper = span(r, tall, lcd.height), lower = span(r + 1, tall, lcd.height);
      for (int c = 0; c < wide; ++c) {
        const Span across = span(c, wide, lcd.width);
        const Color top = average(lcd, across.from, across.to, upper.from, upper.to);
        const Color bottom = average(lcd, across.from, across.to, lower.from, lower.to);
        // Colour codes are sent only when they change. The first cell of a line needs both,
        // because the reset that ended the line before cleared them.
        if (first || !(top == ink)) out += sgr(38, top);
        if (first || !(bottom == paper)) out += sgr(48, bottom);
        ink = top;
        paper = bottom;
        first = false;
        out += kUpperHalf;
      }
      // Reset before the line break, so that the last background does not run on.
      out += kReset;
      out += '\n';
    }
  }
  // The LEDs on as few lines as the columns allow, each LED whole on one of them.
  out += "LEDs";
  // Columns filled so far, starting with the four of "LEDs"; continuation lines indent by the same
  // four.
  int used = 4;
  for (const host::leds::Led& led : picture.leds) {
    const LedWords words = led_words(led);
    // Counted in columns, because the dot is three bytes long but one column wide.
    const int width = 4 + static_cast<int>(words.words.size());  // "  ● " and the words
    // At 80 columns, four LEDs reading "green, slow blink" take 21 each: the line grows to 67, and
    // the fourth would reach 88, so it moves down. An LED wider than the terminal still goes on a
    // line, since `used` is 4 there.
    if (used > 4 && used + width > columns) {
      out += "\n    ";
      used = 4;
    }
    out += "  " + sgr(38, words.color) + kDot + kReset + " " + words.words;
    used += width;
  }
  out += '\n';
  return out;
}

std::string draw_plain(const Picture& picture) {
  std::string out;
  // The expression and key lines follow even with the LCD off.
  if (!picture.lcd_on) out += "LCD: off\n";
  out += "expression: \"" + json_escape(picture.text) + "\"\n";
  out += "highlighted: " + key_text(picture.highlighted) + "\n";
  out += "LEDs:";
  for (std::size_t i = 0; i < picture.leds.size(); ++i) {
    out += (i == 0 ? " " : ", ") + led_words(picture.leds[i]).words;
  }
  // A blank line ends the block, so that the blocks of several `show`s stand apart.
  out += "\n\n";
  return out;
}

Style style_for(ColorMode mode, int fd) { return {color_for(mode, fd), columns_for(fd)}; }

std::string draw(const Picture& picture, const Style& style) {
  // The width matters to the colour form only; plain lines are not wrapped.
  return style.color ? draw_color(picture, style.columns) : draw_plain(picture);
}

}  // namespace sim::terminal
