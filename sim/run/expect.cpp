// The session's expectations: each compares one part of what the application shows.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "host/devices.h"
#include "host/display.h"
#include "host/png.h"
#include "sim/run/files.h"
#include "sim/run/session.h"
#include "sim/run/trace.h"
#include "sim/script/lines.h"
#include "sim/script/words.h"

namespace sim {
namespace {

Outcome failed(const Command& c, const std::string& expected, const std::string& found) {
  return Outcome{Outcome::kFailed, c.word + ": expected " + expected + ", found " + found};
}

// An LED that was never set has no word worth printing, so that case comes first. The longest
// result, ten characters of word plus the label and two signed codes, is 42 characters and fits
// the 64-byte buffer.
std::string led_text(const host::leds::Led& led) {
  if (!led.set) return "unset";
  char text[64];
  if (led.mode == 0) {
    std::snprintf(text, sizeof text, "0x%08" PRIx32 " (mode0)", led.word);
  } else {
    std::snprintf(text, sizeof text, "0x%08" PRIx32 " (mode1:%d:%d)", led.word, led.mid_code,
                  led.low_code);
  }
  return text;
}

// Only the LED's word decides; its mode and codes appear in the failure message but are not
// compared. An LED that was never set fails against every expected word, 0 included.
Outcome expect_led(const Command& c) {
  const host::leds::Led led = host::leds::state()[static_cast<std::size_t>(c.led)];
  const bool held = c.led_state.unset ? !led.set : led.set && led.word == c.led_state.word;
  if (held) return {};
  char expected[40];
  std::snprintf(expected, sizeof expected, "0x%08" PRIx32, c.led_state.word);
  return failed(c, c.led_state.unset ? "unset" : expected, led_text(led));
}

// The diff: differing pixels red, the others a faded copy of the LCD. Returns how many
// pixels differ.
std::size_t draw_diff(const host::Image& shown, const host::Image& reference, host::Image* diff) {
  *diff = shown;
  std::size_t differing = 0;
  // Walks whole RGB triples and indexes both pictures with one offset, so the caller must have
  // established that they have the same size. Writing the bound as i + 2 rather than size - 2
  // keeps an empty picture from wrapping round.
  for (std::size_t i = 0; i + 2 < shown.rgb.size(); i += 3) {
    if (std::memcmp(&shown.rgb[i], &reference.rgb[i], 3) != 0) {
      ++differing;
      diff->rgb[i] = 255;
      diff->rgb[i + 1] = 0;
      diff->rgb[i + 2] = 0;
    } else {
      for (int k = 0; k < 3; ++k) {
        // Maps 0 to 160 and 255 to 245: the sum cannot overflow a byte, and no faded pixel can be
        // mistaken for the pure red of a difference.
        diff->rgb[i + k] = static_cast<std::uint8_t>(160 + shown.rgb[i + k] / 3);
      }
    }
  }
  return differing;
}

// A reference that cannot be read is an error of the run, while a wrong size or differing pixels
// is a failed expectation. The sizes are compared before any pixel, since draw_diff relies on them
// being equal.
Outcome expect_screen(const Command& c) {
  const host::Image shown = host::display::lcd_image();
  std::string why;
  // The size from the header first: a small file can claim a huge picture.
  int width = 0, height = 0;
  host::Image reference;
  // What is not a PNG file is refused with the decoder's own words.
  if (!host::read_png_size(c.text, &width, &height, &why) &&
      !host::read_png(c.text, &reference, &why, shown.width, shown.height)) {
    return {Outcome::kError, c.word + ": cannot read reference '" + c.text + "': " + why};
  }
  if (width != shown.width || height != shown.height) {
    return failed(c, "'" + c.text + "' of " + std::to_string(width) + "x" + std::to_string(height),
                  "an LCD of " + std::to_string(shown.width) + "x" + std::to_string(shown.height));
  }
  if (!host::read_png(c.text, &reference, &why, shown.width, shown.height)) {
    return {Outcome::kError, c.word + ": cannot read reference '" + c.text + "': " + why};
  }
  host::Image diff;
  const std::size_t differing = draw_diff(shown, reference, &diff);
  // A match returns before the diff path is used, so a diff left there by an earlier mismatch
  // stays as it is.
  if (differing == 0) return {};
  const std::string path = diff_path(c.text);
  // Failing to write the diff does not change the outcome; the reason only takes the place of the
  // path in the message.
  std::string where = host::write_png(path, diff, &why) ? "diff in '" + path + "'"
                                                        : "no diff written: " + why;
  return {Outcome::kFailed, c.word + ": " + std::to_string(differing) + " of " +
                                std::to_string(shown.rgb.size() / 3) + " pixels differ from '" +
                                c.text + "' (" + where + ")"};
}

}  // namespace

Outcome Session::expect(const Command& c) {
  // The snapshot may only be read once the application waits, so settling has to come before it
  // and before the LCD and LED reads below.
  settle();
  const Snapshot s = take_snapshot();
  const std::string text(s.text_view());
  switch (c.kind) {
    case CommandKind::ExpectText:
      if (text == c.text) return {};
      return failed(c, words::quoted(c.text), words::quoted(text));
    case CommandKind::ExpectError:
      if (s.error == c.flag) return {};
      return failed(c, std::to_string(c.flag), std::to_string(s.error));
    case CommandKind::ExpectCursor:
      if (s.cursor_x == c.x && s.cursor_y == c.y) return {};
      return failed(c, std::to_string(c.x) + " " + std::to_string(c.y),
                    std::to_string(s.cursor_x) + " " + std::to_string(s.cursor_y));
    case CommandKind::ExpectLcd: {
      const bool on = host::lcd::enabled();
      if (on == (c.flag == 1)) return {};
      return failed(c, c.flag ? "on" : "off", on ? "on" : "off");
    }
    case CommandKind::ExpectLed:
      return expect_led(c);
    case CommandKind::ExpectHash: {
      const std::uint64_t hash = image_hash(host::display::lcd_image());
      if (hash == c.hash) return {};
      return failed(c, hash_text(c.hash), hash_text(hash));
    }
    case CommandKind::ExpectScreen:
      return expect_screen(c);
    // A command of another kind gives an error instead of an empty Outcome, which would count as
    // held.
    default:
      return {Outcome::kError, "not an expectation"};
  }
}

}  // namespace sim
