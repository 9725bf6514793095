/*
 * Drives the application with event records and keeps a trace in step with what was posted.
 * Records go in through post(), which queues a hidden-or-not flag for each; the release callback
 * takes the flags off in the same order, then numbers and traces the records that are not hidden.
 * Commands that read the screen or the state first wait for posted records to be released. start()
 * must succeed before execute() does anything, and stop() ends the run. One mutex covers the
 * flags, the trace counter and the writes to the streams.
 */
#include "sim/run/session.h"

#include <ostream>
#include <utility>

#include "host/application.h"
#include "host/clock.h"
#include "host/display.h"
#include "host/events.h"
#include "host/png.h"
#include "sim/run/player.h"
#include "sim/run/trace.h"
#include "sim/script/lines.h"

namespace sim {

int Outcome::exit_status() const {
  switch (status) {
    case kOk:
      return kExitOk;
    case kFailed:
      return kExitExpectation;
    default:
      return kExitTrouble;
  }
}

Session::Session(SessionOptions options) : options_(std::move(options)) {}

Session::~Session() {
  if (started_ && !stopped_) stop(nullptr);
}

// `why` may be null. started_ is set only on success, so after a failure the destructor has
// nothing to stop and execute() still refuses commands.
bool Session::start(std::string* why) {
  prepare_host(options_.host);
  // Set before the application starts, so that no early release is missed. The callback holds
  // `this`, so a failed start takes it off again.
  host::events::set_release_listener(
      [this](const EMEventRecord& record, std::uint64_t) { on_released(record); });
  const int status = start_application();
  if (status != 0) {
    host::events::set_release_listener({});
    if (why != nullptr) *why = "the application could not be created (status " +
                               std::to_string(status) + ")";
    return false;
  }
  started_ = true;
  return true;
}

// The trace line is written under the same lock that gives its number, so lines come out in seq
// order. With no flag waiting, the record counts as not hidden.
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
    seq = ++traced_;
    if (options_.trace != nullptr) {
      *options_.trace << trace_line(seq, record, take_snapshot()) << '\n';
    }
  }
  // Called after the lock is let go, so the callback may use traced(), note() or write(), which
  // take the same non-recursive mutex.
  if (options_.on_release) options_.on_release(record, seq);
}

bool Session::post(std::uint16_t type, std::int32_t word8, std::int32_t word12, bool hidden) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The flag goes in before the record is posted, because the application's thread may release
    // the record before the host's post returns.
    in_flight_.push_back(hidden);
  }
  if (!host::events::post(type, word8, word12)) {
    std::lock_guard<std::mutex> lock(mutex_);
    in_flight_.pop_back();
    return false;
  }
  ++posted_;
  if (type == kEMEventButton && word8 == 1 && word12 == kEMButtonExit) exit_posted_ = true;
  return true;
}

bool Session::post_event(std::uint16_t type, std::int32_t word8, std::int32_t word12) {
  return post(type, word8, word12, false);
}

bool Session::wait_released() { return host::events::wait_idle(); }

void Session::settle() {
  if (!started_) return;
  // posted_ counts the hidden record too, so once it has gone in, later calls skip this step.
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

// Shares the mutex with on_released(), so a printed line cannot land inside a trace line. Calling
// it with the mutex held would deadlock.
void Session::print(std::ostream* stream, const std::string& line) {
  if (stream == nullptr) return;
  std::lock_guard<std::mutex> lock(mutex_);
  *stream << line << '\n';
  stream->flush();
}

Outcome Session::events_outcome() {
  if (wait_released()) return {};
  return {Outcome::kError, "the application has ended"};
}

// Enters each character by walking the cursor to its key and pressing select. From (0,0) to a key
// at (2,1) that is one down, two rights and a select; when the cursor is already there, only the
// select.
Outcome Session::type_text(const Command& command) {
  for (char c : command.text) {
    // The path is counted from the cursor's present place, so the previous character's taps must
    // be released before the snapshot is taken.
    settle();
    if (ended()) return {Outcome::kError, "the application has ended"};
    int target_x = 0;
    int target_y = 0;
    if (!keypad_position(c, &target_x, &target_y)) {
      return {Outcome::kError, std::string("cannot type '") + c + "'"};
    }
    const Snapshot now = take_snapshot();
    auto tap = [this](std::int32_t code) {
      return post(kEMEventButton, 1, code, false) && post(kEMEventButton, 0, code, false);
    };
    bool posted = true;
    for (int y = now.cursor_y; y < target_y && posted; ++y) posted = tap(kEMButtonDown);
    for (int y = now.cursor_y; y > target_y && posted; --y) posted = tap(kEMButtonUp);
    for (int x = now.cursor_x; x < target_x && posted; ++x) posted = tap(kEMButtonRight);
    for (int x = now.cursor_x; x > target_x && posted; --x) posted = tap(kEMButtonLeft);
    if (posted) posted = tap(kEMButtonSelect);
    Outcome outcome = events_outcome();
    if (!outcome.ok()) return outcome;
    if (!posted) return {Outcome::kError, "the event queue is shut"};
  }
  return {};
}

Outcome Session::post_command(const Command& c) {
  if (ended()) return {Outcome::kError, "the application has ended"};
  bool posted;
  if (c.kind == CommandKind::Raw) {
    posted = post(c.event_type, c.word8, c.word12, false);
  } else if (c.kind == CommandKind::Tap) {
    posted = post(kEMEventButton, 1, c.key, false) && post(kEMEventButton, 0, c.key, false);
  } else {
    posted = post(kEMEventButton, c.kind == CommandKind::Press ? 1 : 0, c.key, false);
  }
  Outcome outcome = events_outcome();
  // The exit key ends the application before the rest is released: its normal end.
  const bool presses_exit =
      c.kind == CommandKind::Raw
          ? c.event_type == kEMEventButton && c.word8 == 1 && c.word12 == kEMButtonExit
          : c.kind != CommandKind::Release && c.key == kEMButtonExit;
  if (!outcome.ok() && presses_exit && ended()) return {};
  if (outcome.ok() && !posted) return {Outcome::kError, "the event queue is shut"};
  return outcome;
}

Outcome Session::screenshot(const Command& command) {
  settle();
  std::string why;
  if (!host::write_png(command.text, host::display::lcd_image(), &why)) {
    return {Outcome::kError, "screenshot: " + why};
  }
  return {Outcome::kOk, command.text};
}

Outcome Session::execute(const Command& c) {
  if (!started_ || stopped_) return {Outcome::kError, "the application is not running"};
  switch (c.kind) {
    case CommandKind::Press:
    case CommandKind::Release:
    case CommandKind::Tap:
    case CommandKind::Raw:
      return post_command(c);
    case CommandKind::Type:
      return type_text(c);
    case CommandKind::Wait:
      host::clock::advance(std::chrono::milliseconds(c.milliseconds));
      return {};
    case CommandKind::Screenshot:
      return screenshot(c);
    case CommandKind::Hash: {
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
    case CommandKind::Show:
      // The LCD as it stands once every record is released; a player hook draws it
      // (sim/capture/show.h), where the front end shows it.
      settle();
      return {};
    default:
      return expect(c);
  }
}

// A failed event counts as dropped only if the application has ended, and `outcome` is then left
// untouched. Other commands, such as `state`, can still run after that end, until stop().
Step Session::play(const Command& command, Outcome* outcome) {
  Outcome result = execute(command);
  if (result.ok()) return Step::Done;
  // Events after the application's end are dropped, as the camera would drop them.
  if (is_event(command.kind) && ended()) return Step::Dropped;
  if (outcome != nullptr) *outcome = std::move(result);
  return Step::Stopped;
}

int Session::run(const Script& script, std::string* message) {
  ScriptCommands commands(script);
  return sim::play(*this, commands, options_.notes, {}, message);
}

void Session::note(std::ostream* stream, const std::string& line) {
  if (stream == nullptr) return;
  std::lock_guard<std::mutex> lock(mutex_);
  report(*stream, line);
}

void Session::write(std::ostream* stream, const std::string& text) {
  if (stream == nullptr) return;
  std::lock_guard<std::mutex> lock(mutex_);
  *stream << text << std::flush;
}

// Works in two stages: an exit press with stop_timeout to act on it, then a shut queue and
// interrupted pauses with interrupt_timeout. With the defaults these waits are 5000 ms and then
// 1000 ms.
bool Session::stop(std::string* why) {
  if (!started_ || stopped_) return true;
  settle();
  if (!ended()) post(kEMEventButton, 1, kEMButtonExit, false);
  bool ended_in_time = host::application::wait_ended(options_.stop_timeout);
  if (!ended_in_time) {
    host::events::shut();
    host::clock::interrupt();
    ended_in_time = host::application::wait_ended(options_.interrupt_timeout);
  }
  if (!ended_in_time) {
    stopped_ = true;  // its thread cannot be joined; trying again would only wait again
    if (why != nullptr) *why = "the application did not end";
    return false;
  }
  // Joined first, so that records released on the way out are still traced and no callback can be
  // running when the listener is removed.
  host::application::join();
  host::events::set_release_listener({});
  stopped_ = true;
  std::lock_guard<std::mutex> lock(mutex_);
  if (options_.trace != nullptr) options_.trace->flush();
  return true;
}

}  // namespace sim
