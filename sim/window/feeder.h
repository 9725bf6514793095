// The window's input on its way to the application: one thread posts every record of
// the window's session in order (buttons, typed characters, a played script) and writes
// the recording, so that the window's own thread never waits for the application.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <string>
#include <thread>

#include "sim/capture/capture.h"
#include "sim/capture/terminal.h"
#include "sim/run/session.h"
#include "sim/script/script.h"
#include "sim/camera/recorder.h"

namespace sim {

struct InputAction {
  enum Kind {
    Press,
    Release,
    Type,
    Screenshot,  // the LCD at 1:1 once every earlier record has been released
    Animation,   // starts or stops recording the LCD, likewise in turn
  } kind = Press;
  std::int32_t code = 0;  // Press, Release
  char character = 0;     // Type
  Recorder::Clock::time_point when = Recorder::Clock::now();  // when the person acted
};

class Feeder {
 public:
  static constexpr std::size_t kMaxQueued = 256;  // actions waiting; more are dropped

  // `script` may be null; `wake` is called on the feeder's thread when playing ends and
  // when there is a note. Screenshots are written in the working folder and their paths
  // printed on `out`; failures of the script go to `messages`.
  Feeder(Session& session, Recorder& recorder, const Script* script, std::ostream& out,
         std::ostream& messages, std::function<void()> wake);
  ~Feeder();  // stops and joins
  Feeder(const Feeder&) = delete;
  Feeder& operator=(const Feeder&) = delete;

  // How the LCD's animations are made; set before start().
  void set_capture(const CaptureSettings& settings) { capture_ = settings; }
  // How a played script's `show` draws the LCD on `out`; set before start().
  void set_show_style(const terminal::Style& style) { show_style_ = style; }
  void start();
  // Queues an action; false when the queue is full or the feeder is stopping.
  bool push(const InputAction& action);
  // Drops what is queued, abandons the script and presses the exit key next.
  void request_exit();
  // Ends the thread once what it does returns (pauses must be interrupted first).
  void stop();

  bool playing() const { return playing_.load(); }
  // The file of the animation being recorded, empty when none is.
  std::string recording();
  // Paces a played script at `steps` a second (each press, release, tap, raw, and each
  // character that `type` enters, is a step); 0 plays it as fast as it goes. Call before
  // start().
  void set_speed(double steps);
  // Holds the played script before its next step, or lets it go on.
  void toggle_pause();
  bool paused() const { return paused_.load(); }
  // What the feeder last had to say for the window's title (a screenshot's file); empty
  // when nothing new.
  std::string take_note();
  // How the played script went, once it has ended ("passed FILE" or the failure's
  // message); empty when nothing new.
  std::string take_outcome();
  // 0, or 1 when an expectation of the script failed, 3 when a command of it could not
  // be done or the window ended before the script did. Read after stop().
  int script_status() const { return script_status_; }

 private:
  void run();
  // Runs queued actions until the queue is empty; false once exit or stop was asked.
  bool drain();
  void perform(const InputAction& action);
  void screenshot();
  void toggle_animation();
  // Stops the recording and writes its file; the note says how that went.
  void finish_animation();
  // While recording: an `expect-text` line once an `=` was accepted (the line shows a
  // result from then on), or with `at_end` the text as it stands, once.
  void record_result(bool at_end);
  // Waits for the next step's time and while paused, doing what the person does
  // meanwhile; false once exit or stop was asked.
  bool pace();

  Session& session_;
  Recorder& recorder_;
  const Script* script_;
  std::ostream& out_;
  std::ostream& messages_;
  std::function<void()> wake_;
  std::atomic<bool> playing_{false};
  std::atomic<bool> paused_{false};
  std::chrono::steady_clock::duration step_{0};
  std::chrono::steady_clock::time_point next_step_;
  int script_status_ = 0;
  std::string failed_at_;  // FILE:LINE of the command that stopped the script
  std::string failure_;    // and what went wrong there

  std::mutex mutex_;  // guards what follows
  std::condition_variable changed_;
  std::deque<InputAction> queue_;
  bool exit_requested_ = false;
  bool exit_posted_ = false;
  bool stopping_ = false;
  std::string note_;
  std::string outcome_;
  std::string recording_;  // the animation's file while it records
  std::thread thread_;

  // The feeder's thread owns these.
  CaptureSettings capture_;
  terminal::Style show_style_;
  bool recorded_end_ = false;
  LcdRecorder animation_;
  std::string animation_path_;
};

}  // namespace sim
