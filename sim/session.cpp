/*
 * Runs the calculator application on a simulated host and carries out script commands against it.
 * Session::start resets the host and launches the application; execute posts key events or
 * inspects the result, and stop sends the exit key and joins. Each posted event leaves an entry in
 * in_flight_, which on_released takes out again to decide whether the event belongs in the trace.
 * Commands that look at the application settle first, so that they see the effect of the events
 * before them. mutex_ guards the in-flight queue, the trace count and the writes to the streams.
 */
#include "sim/session.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <utility>

#include "app/app.h"
#include "core/calc.h"
#include "host/application.h"
#include "host/clock.h"
#include "host/events.h"
#include "host/png.h"
#include "host/reset.h"
#include "screen/screen.h"
#include "sim/app_state.h"

namespace sim {

// One configuration for the whole process, made at first use. Changes take effect at the next
// prepare_host(), not in an application already running.
HostConfig& host_config() {
  static HostConfig config;
  return config;
}

// The application keeps its state in globals, which outlive a session; without this a second start
// in the same process would begin with the values left by the first.
void reset_application_state() {
  reset_calculator_state();
  gDisplayPort = 0;
  gGraphicsSettings = 0;
}

// The configuration is applied after the resets, so each start takes up what host_config() holds
// at that moment.
void prepare_host() {
  host::reset_all();
  reset_application_state();
  const HostConfig& config = host_config();
  host::clock::set_mode(config.real_time ? host::clock::Mode::Real : host::clock::Mode::Virtual);
  host::display::set_port_size(config.port_width, config.port_height);
  host::product::set_name(config.product);
  host::product::set_firmware(config.firmware);
}

// Loads once per process: the first call's pattern decides, and later calls repeat its result and
// its failure text, whatever pattern they pass.
bool ensure_font(const std::string& pattern, std::string* why) {
  static bool tried = false;
  static bool loaded = false;
  static std::string failure;
  if (!tried) {
    tried = true;
    loaded = host::display::load_font(pattern, &failure);
  }
  if (!loaded && why != nullptr) *why = failure;
  return loaded;
}

// 64-bit FNV-1a over the width, the height and then the pixels. With the size included, images of
// 2x3 and 3x2 with the same bytes hash differently, and feeding the size low byte first makes the
// hash independent of the machine's byte order.
std::uint64_t image_hash(const host::Image& image) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  auto add = [&hash](std::uint8_t byte) {
    hash ^= byte;
    hash *= 0x100000001b3ULL;
  };
  for (std::uint32_t value : {static_cast<std::uint32_t>(image.width),
                              static_cast<std::uint32_t>(image.height)}) {
    for (int shift = 0; shift < 32; shift += 8) add(static_cast<std::uint8_t>(value >> shift));
  }
  for (std::uint8_t byte : image.rgb) add(byte);
  return hash;
}

// Copies the application's globals, so call it when the application is at rest or from the release
// listener. The text length is bounded by the array, in case no terminator is in it.
Snapshot take_snapshot() {
  Snapshot s;
  s.text.assign(calc_string, strnlen(calc_string, sizeof calc_string));
  s.cursor_x = cursor_pos_x;
  s.cursor_y = cursor_pos_y;
  s.clear_on_next_number = clear_on_next_number;
  s.error = error;
  s.last_button = last_button;
  s.display_on = display_on;
  s.updates = host::display::update_count();
  return s;
}

std::string json_escape(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 2);
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u >= 0x7f) {
      // Bytes outside printable ASCII as their Latin-1 code points keep the line valid UTF-8.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      out += escape;
    } else {
      out += c;
    }
  }
  return out;
}

namespace {

// The members shared by trace and state lines, without the braces. The fixed part is 85
// characters, six ints take up to 11 each and the count up to 20, 171 in all, within the buffer;
// the text is added separately because escaping can make it six times longer.
std::string state_fields(const Snapshot& s) {
  char numbers[200];
  std::snprintf(numbers, sizeof numbers,
                "\"cursor\":[%d,%d],\"clear_on_next_number\":%d,\"error\":%d,"
                "\"last_button\":%d,\"display_on\":%d,\"updates\":%" PRIu64,
                s.cursor_x, s.cursor_y, s.clear_on_next_number, s.error, s.last_button,
                s.display_on, s.updates);
  return "\"text\":\"" + json_escape(s.text) + "\"," + numbers;
}

bool is_event(CommandKind kind) {
  return kind == CommandKind::Press || kind == CommandKind::Release || kind == CommandKind::Tap ||
         kind == CommandKind::Raw || kind == CommandKind::Type;
}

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

std::string diff_path(const std::string& reference) {
  const std::string suffix = ".png";
  if (reference.size() > suffix.size() &&
      reference.compare(reference.size() - suffix.size(), suffix.size(), suffix) == 0) {
    return reference.substr(0, reference.size() - suffix.size()) + ".diff.png";
  }
  return reference + ".diff.png";
}

}  // namespace

std::string trace_line(std::uint64_t seq, const EMEventRecord& record, const Snapshot& state) {
  char head[120];
  std::snprintf(head, sizeof head, "{\"seq\":%" PRIu64 ",\"type\":%u,\"state\":%" PRId32
                ",\"id\":%" PRId32 ",",
                seq, static_cast<unsigned>(record.eventType), record.buttonState, record.buttonId);
  return head + state_fields(state) + "}";
}

std::string state_line(const Snapshot& state, bool ended) {
  return "{" + state_fields(state) + ",\"ended\":" + (ended ? "1" : "0") + "}";
}

Session::Session(SessionOptions options) : options_(std::move(options)) {}

// Covers a session that was started and not stopped. After a failed start started_ is still false,
// so there is nothing to stop.
Session::~Session() {
  if (started_ && !stopped_) stop(nullptr);
}

bool Session::start(std::string* why) {
  prepare_host();
  // Set before the launch so that no release is missed. It captures `this`, so it has to be
  // cleared before the session goes away, as the failure path below does.
  host::events::set_release_listener(
      [this](const EMEventRecord& record, std::uint64_t) { on_released(record); });
  const int status = JumpStart();
  if (status != 0) {
    host::events::set_release_listener({});
    if (why != nullptr) *why = "the application could not be created (status " +
                               std::to_string(status) + ")";
    return false;
  }
  started_ = true;
  return true;
}

// Releases are matched to posts in order: the front of in_flight_ belongs to the record being
// released. Hidden records get no sequence number, so the numbers in the trace have no gaps.
void Session::on_released(const EMEventRecord& record) {
  std::uint64_t seq = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    bool hidden = false;
    if (!in_flight_.empty()) {
      hidden = in_flight_.front();
      in_flight_.pop_front();
    }
    if (hidden) return;
    // Counted even without a trace stream, since on_release and traced() use the number too.
    seq = ++traced_;
    if (options_.trace != nullptr) {
      *options_.trace << trace_line(seq, record, take_snapshot()) << '\n';
    }
  }
  // Called after the lock is given up, so the callback may call traced() or print(), which take
  // mutex_ themselves.
  if (options_.on_release) options_.on_release(record, seq);
}

bool Session::post(std::uint16_t type, std::int32_t word8, std::int32_t word12, bool hidden) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Queued before the event is posted: the release may come before post() returns, and
    // on_released would then find no entry for it. A refused post takes the entry back.
    in_flight_.push_back(hidden);
  }
  if (!host::events::post(type, word8, word12)) {
    std::lock_guard<std::mutex> lock(mutex_);
    in_flight_.pop_back();
    return false;
  }
  ++posted_;
  // Remembered so that settle() knows to wait for the application's end, whichever command sent
  // the exit key.
  if (type == kEMEventButton && word8 == 1 && word12 == kKeyExit) exit_posted_ = true;
  return true;
}

bool Session::post_event(std::uint16_t type, std::int32_t word8, std::int32_t word12) {
  return post(type, word8, word12, false);
}

bool Session::wait_released() { return host::events::wait_idle(); }

// Waits until the posted events have been released. Counting the hidden record in posted_ means it
// is sent once at most, and not at all if a real event came first.
void Session::settle() {
  if (!started_) return;
  if (posted_ == 0 && !ended()) {
    // Nothing has reached the application yet: an ignored record (type 0), kept out of
    // the trace, tells when it has finished its start and waits for events.
    post(0, 0, 0, true);
  }
  wait_released();
  // After the exit key the application is on its way out: wait for it to be gone.
  if (exit_posted_) host::application::wait_ended(options_.stop_timeout);
}

bool Session::ended() const { return host::application::ended(); }

std::uint64_t Session::traced() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return traced_;
}

// Shares the mutex with the trace, so lines stay whole when both go to the same stream. Flushing
// each line lets a program reading the output through a pipe see it at once.
void Session::print(std::ostream* stream, const std::string& line) {
  if (stream == nullptr) return;
  std::lock_guard<std::mutex> lock(mutex_);
  *stream << line << '\n';
  stream->flush();
}

// A false result from the wait is taken to mean that the application has ended.
Outcome Session::events_outcome() {
  if (wait_released()) return {};
  return {Outcome::kError, "the application has ended"};
}

// Enters each character as a user would: arrow keys move the cursor to its button, then the select
// key presses it. The path depends on where the cursor stands, so each character starts from a
// settled state and a new snapshot.
Outcome Session::type_text(const Command& command) {
  for (char c : command.text) {
    settle();
    if (ended()) return {Outcome::kError, "the application has ended"};
    // The button table has '_' for the minus key.
    const char key = c == '-' ? '_' : c;
    const char* found = static_cast<const char*>(std::memchr(symbols, key, sizeof symbols));
    if (found == nullptr) return {Outcome::kError, std::string("cannot type '") + c + "'"};
    // The table holds rows of four: index 6 is column 2, row 1. From the cursor at 0,0 that takes
    // one tap down, two right and one select, eight events in all.
    const int index = static_cast<int>(found - symbols);
    const int target_x = index % 4;
    const int target_y = index / 4;
    const Snapshot now = take_snapshot();
    auto tap = [this](std::int32_t code) {
      return post(kEMEventButton, 1, code, false) && post(kEMEventButton, 0, code, false);
    };
    bool posted = true;
    for (int y = now.cursor_y; y < target_y && posted; ++y) posted = tap(kKeyDown);
    for (int y = now.cursor_y; y > target_y && posted; --y) posted = tap(kKeyUp);
    for (int x = now.cursor_x; x < target_x && posted; ++x) posted = tap(kKeyRight);
    for (int x = now.cursor_x; x > target_x && posted; --x) posted = tap(kKeyLeft);
    if (posted) posted = tap(kKeySelect);
    // Checked before `posted`, so that an application that ended on the way is reported as such
    // rather than as a shut queue.
    Outcome outcome = events_outcome();
    if (!outcome.ok()) return outcome;
    if (!posted) return {Outcome::kError, "the event queue is shut"};
  }
  return {};
}

Outcome Session::screenshot(const Command& command) {
  settle();
  std::string why;
  if (!host::write_png(command.text, host::display::lcd_image(), &why)) {
    return {Outcome::kError, "screenshot: " + why};
  }
  return {Outcome::kOk, command.text};
}

// A mismatch is kFailed, while a check that could not be made, such as an unreadable reference, is
// kError; run() turns these into different results.
Outcome Session::expect(const Command& c) {
  settle();
  const Snapshot s = take_snapshot();
  auto failed = [&c](const std::string& expected, const std::string& found) {
    return Outcome{Outcome::kFailed, c.word + ": expected " + expected + ", found " + found};
  };
  switch (c.kind) {
    case CommandKind::ExpectText:
      if (s.text == c.text) return {};
      // Both texts are escaped so that control characters can be seen and the message stays on one
      // line. The comparison above uses the raw texts.
      return failed("\"" + json_escape(c.text) + "\"", "\"" + json_escape(s.text) + "\"");
    case CommandKind::ExpectError:
      if (s.error == c.flag) return {};
      return failed(std::to_string(c.flag), std::to_string(s.error));
    case CommandKind::ExpectCursor:
      if (s.cursor_x == c.x && s.cursor_y == c.y) return {};
      return failed(std::to_string(c.x) + " " + std::to_string(c.y),
                    std::to_string(s.cursor_x) + " " + std::to_string(s.cursor_y));
    case CommandKind::ExpectLcd: {
      const bool on = host::lcd::enabled();
      if (on == (c.flag == 1)) return {};
      return failed(c.flag ? "on" : "off", on ? "on" : "off");
    }
    case CommandKind::ExpectLed: {
      const host::leds::Led led = host::leds::state()[static_cast<std::size_t>(c.led)];
      // An LED expected to be unset must have been told nothing; otherwise it must be set and hold
      // exactly the expected word. Word 0 is therefore not the same as unset.
      const bool held = c.led_state.unset ? !led.set : led.set && led.word == c.led_state.word;
      if (held) return {};
      char expected[40];
      std::snprintf(expected, sizeof expected, "0x%08" PRIx32, c.led_state.word);
      return failed(c.led_state.unset ? "unset" : expected, led_text(led));
    }
    case CommandKind::ExpectHash: {
      const std::uint64_t hash = image_hash(host::display::lcd_image());
      if (hash == c.hash) return {};
      return failed(hash_text(c.hash), hash_text(hash));
    }
    case CommandKind::ExpectScreen: {
      host::Image reference;
      std::string why;
      if (!host::read_png(c.text, &reference, &why)) {
        return {Outcome::kError, c.word + ": cannot read reference '" + c.text + "': " + why};
      }
      host::Image shown = host::display::lcd_image();
      // Must come before the pixel loop, which indexes both images by the size of the LCD's.
      if (reference.width != shown.width || reference.height != shown.height) {
        return failed("'" + c.text + "' of " + std::to_string(reference.width) + "x" +
                          std::to_string(reference.height),
                      "an LCD of " + std::to_string(shown.width) + "x" +
                          std::to_string(shown.height));
      }
      // The diff: differing pixels red, the others a faded copy of the LCD.
      host::Image diff = shown;
      std::size_t differing = 0;
      for (std::size_t i = 0; i + 2 < shown.rgb.size(); i += 3) {
        if (std::memcmp(&shown.rgb[i], &reference.rgb[i], 3) != 0) {
          ++differing;
          diff.rgb[i] = 255;
          diff.rgb[i + 1] = 0;
          diff.rgb[i + 2] = 0;
        } else {
          // The fade maps 0 to 255 onto 160 to 245, so unchanged pixels stay pale behind the red
          // and the sum fits in a byte.
          for (int k = 0; k < 3; ++k) diff.rgb[i + k] = static_cast<std::uint8_t>(160 + shown.rgb[i + k] / 3);
        }
      }
      if (differing == 0) return {};
      const std::string path = diff_path(c.text);
      // Failing to write the diff does not change the outcome: the pixels still differ, and the
      // message says why there is no diff.
      std::string where = host::write_png(path, diff, &why) ? "diff in '" + path + "'"
                                                            : "no diff written: " + why;
      return {Outcome::kFailed, c.word + ": " + std::to_string(differing) + " of " +
                                    std::to_string(shown.rgb.size() / 3) +
                                    " pixels differ from '" + c.text + "' (" + where + ")"};
    }
    default:
      return {Outcome::kError, "not an expectation"};
  }
}

// Key and raw events are waited for before this returns, so their effects are in place for the
// next command.
Outcome Session::execute(const Command& c) {
  if (!started_ || stopped_) return {Outcome::kError, "the application is not running"};
  switch (c.kind) {
    case CommandKind::Press:
    case CommandKind::Release:
    case CommandKind::Tap:
    case CommandKind::Raw: {
      if (ended()) return {Outcome::kError, "the application has ended"};
      bool posted;
      if (c.kind == CommandKind::Raw) {
        posted = post(c.event_type, c.word8, c.word12, false);
      } else if (c.kind == CommandKind::Tap) {
        // If the press is refused the release is not posted.
        posted = post(kEMEventButton, 1, c.key, false) && post(kEMEventButton, 0, c.key, false);
      } else {
        posted = post(kEMEventButton, c.kind == CommandKind::Press ? 1 : 0, c.key, false);
      }
      Outcome outcome = events_outcome();
      if (outcome.ok() && !posted) return {Outcome::kError, "the event queue is shut"};
      return outcome;
    }
    case CommandKind::Type:
      return type_text(c);
    case CommandKind::Wait:
      // Goes to the host's clock, which runs in virtual or real time as prepare_host() set it.
      host::clock::advance(std::chrono::milliseconds(c.milliseconds));
      return {};
    case CommandKind::Screenshot:
      return screenshot(c);
    case CommandKind::Hash: {
      // Without settling, the hash could be taken of a half-drawn LCD.
      settle();
      const std::string text = hash_text(image_hash(host::display::lcd_image()));
      print(options_.output, text);
      return {Outcome::kOk, text};
    }
    case CommandKind::State: {
      settle();
      const std::string text = state_line(take_snapshot(), ended());
      print(options_.output, text);
      return {Outcome::kOk, text};
    }
    default:
      return expect(c);
  }
}

// Returns 0 when all commands passed or were dropped, 1 for a failed expectation and 3 for any
// other error. It stops at the first failure, with its place in `message`.
int Session::run(const Script& script, std::string* message) {
  for (const Command& command : script.commands) {
    Outcome outcome = execute(command);
    if (outcome.ok()) continue;
    // Events after the application's end are dropped, as the camera would drop them.
    if (is_event(command.kind) && ended()) {
      // Noted once per session, however many events are dropped. Other commands still run after
      // the end, so a script can check the final state.
      if (!noted_end_) {
        print(options_.notes, "plenvik: " + command.where() +
                                  ": the application has ended; later events are not delivered");
      }
      noted_end_ = true;
      continue;
    }
    if (message != nullptr) *message = command.where() + ": " + outcome.message;
    return outcome.status == Outcome::kFailed ? 1 : 3;
  }
  return 0;
}

// Returns true at once if there is nothing to stop, so calling it again does no harm.
bool Session::stop(std::string* why) {
  if (!started_ || stopped_) return true;
  // Lets the events already posted take effect and reach the trace before the exit key goes out.
  settle();
  if (!ended()) post(kEMEventButton, 1, kKeyExit, false);
  bool ended_in_time = host::application::wait_ended(options_.stop_timeout);
  if (!ended_in_time) {
    // The second attempt: the queue is shut and the clock interrupted, so that an application
    // waiting on either can come out, and it gets one more second.
    host::events::shut();
    host::clock::interrupt();
    ended_in_time = host::application::wait_ended(std::chrono::seconds(1));
  }
  if (!ended_in_time) {
    stopped_ = true;  // its thread cannot be joined; trying again would only wait again
    if (why != nullptr) *why = "the application did not end";
    return false;
  }
  // Joined only once the end is known, as joining earlier could block for good. The listener is
  // dropped after that, so releases up to the last one are still traced.
  host::application::join();
  host::events::set_release_listener({});
  stopped_ = true;
  std::lock_guard<std::mutex> lock(mutex_);
  if (options_.trace != nullptr) options_.trace->flush();
  return true;
}

}  // namespace sim
