/*
 * Feeds a session from one worker thread, taking input from a script and from a person's queued
 * keys. Other threads only queue actions, set flags under the mutex and signal the condition
 * variable; the worker does the session, recorder and animation work, so the two sources never
 * overlap. The worker plays the script first, letting queued keys in between its commands, then
 * serves the queue until an exit or a stop is asked for. After an exit it posts the exit key and
 * waits for stop(), which joins it.
 */
#include "sim/window/feeder.h"

#include <filesystem>
#include <ostream>
#include <utility>

#include "host/output_file.h"
#include "host/paths.h"
#include "sim/run/harness.h"
#include "sim/capture/show.h"
#include "sim/run/player.h"
#include "sim/run/report.h"
#include "sim/script/lines.h"

namespace sim {

Feeder::Feeder(Session& session, Recorder& recorder, const Script* script, std::ostream& out,
               std::ostream& messages, std::function<void()> wake)
    : session_(session),
      recorder_(recorder),
      script_(script),
      out_(out),
      messages_(messages),
      wake_(std::move(wake)) {}

Feeder::~Feeder() { stop(); }

void Feeder::start() {
  playing_ = script_ != nullptr && !script_->commands.empty();
  thread_ = std::thread([this] { run(); });
}

// False means the action was dropped: the feeder is closing, or kMaxQueued actions already wait.
bool Feeder::push(const InputAction& action) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopping_ || exit_requested_ || queue_.size() >= kMaxQueued) return false;
  queue_.push_back(action);
  changed_.notify_one();
  return true;
}

void Feeder::request_exit() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Keys still waiting are discarded, so the exit does not wait behind them.
  queue_.clear();
  exit_requested_ = true;
  changed_.notify_one();
}

void Feeder::stop() {
  {
    // The lock must be gone before the join, because the worker needs the mutex to see the flag.
    // joinable() makes a second call harmless, as when the destructor follows an explicit stop().
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    changed_.notify_one();
  }
  if (thread_.joinable()) thread_.join();
}

// Turns a rate into the time between steps: 4 a second gives 250 ms, while zero or less gives 0,
// which pace() takes as no waiting. It takes no lock, so it belongs before start().
void Feeder::set_speed(double steps) {
  step_ = steps > 0 ? std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                          std::chrono::duration<double>(1 / steps))
                    : std::chrono::steady_clock::duration(0);
}

void Feeder::toggle_pause() {
  std::lock_guard<std::mutex> lock(mutex_);
  paused_ = !paused_;
  changed_.notify_one();
}

// Blocks until the next script step is due, and returns false when a stop or an exit comes first.
// Each wake-up goes round the loop again, so flags, queue and pause are all looked at anew.
bool Feeder::pace() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (stopping_ || exit_requested_) return false;
    if (!queue_.empty()) {
      // A person's keys and clicks go on while the script waits its turn.
      lock.unlock();
      // drain() locks the mutex itself, so holding it here would deadlock.
      if (!drain()) return false;
      lock.lock();
      continue;
    }
    if (paused_) {
      changed_.wait(lock);
      continue;
    }
    if (step_.count() <= 0 || std::chrono::steady_clock::now() >= next_step_) break;
    changed_.wait_until(lock, next_step_);
  }
  // Counted from now, not from the time the step was due, so a delay is not made up by a burst.
  // With 250 ms steps, one due at 1000 but let through at 1100 puts the next at 1350.
  next_step_ = std::chrono::steady_clock::now() + step_;
  return true;
}

void Feeder::run() {
  if (playing_) {
    next_step_ = std::chrono::steady_clock::now();
    // The person's keys go first, each step waits its turn, and each command is recorded.
    class Pacing : public PlayerHook {
     public:
      explicit Pacing(Feeder& feeder) : feeder_(feeder) {}
      bool before(const Command& command, std::string_view) override {
        // Only events wait for the pace; other commands go as soon as the queue is empty. A
        // session that has ended is not waited for either, and stops the script without setting
        // `cut`.
        const bool step = is_event(command.kind);
        if (!feeder_.drain() || (!feeder_.session_.ended() && step && !feeder_.pace())) {
          cut = command.where();
          return false;
        }
        if (feeder_.session_.ended()) return false;
        // Recorded only once the command is certain to go ahead, so a cut script leaves no line
        // for a step that was not played.
        feeder_.recorder_.event(recorded_line(command), Recorder::Clock::now());
        return true;
      }
      void after(const Command& command, std::string_view, Step step, const Outcome&) override {
        if (!recorded_line(command).empty()) feeder_.record_result(false);
        if (step == Step::Stopped) feeder_.failed_at_ = command.where();
      }
      std::string cut;  // the first command not played when the window's end cut it short

     private:
      Feeder& feeder_;
    } pacing(*this);
    StepCommands commands(*script_, step_.count() > 0);
    std::string message;
    ShowHook show(session_, &out_, show_style_);
    const int status = sim::play(session_, commands, nullptr, {&show, &pacing}, &message);
    if (status != kExitOk) {
      report(messages_, message);
      script_status_ = status;
      failure_ = message;
    }
    if (!pacing.cut.empty()) {
      // Its later expectations never ran: the run did not do what it was asked.
      report(messages_, pacing.cut + ": not played: the window ended before the script did");
      script_status_ = kExitTrouble;
      failed_at_ = pacing.cut;
      failure_ = pacing.cut + ": not played: the window ended before the script did";
    }
    // The title says how the script went, for someone who did not start it from a terminal.
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The short note names the script, or the command that failed when one is known; the outcome
      // carries the full failure message instead.
      note_ = script_status_ == 0 ? "passed " + script_->name : "failed " + (failed_at_.empty() ? script_->name : failed_at_);
      outcome_ = script_status_ == 0 ? note_ : failure_;
    }
    playing_ = false;
    if (wake_) wake_();
  }
  while (drain()) {
    std::unique_lock<std::mutex> lock(mutex_);
    // An action queued after drain() found nothing is not missed, since the condition is tested
    // under the lock before sleeping.
    changed_.wait(lock, [this] { return stopping_ || exit_requested_ || !queue_.empty(); });
  }
  std::unique_lock<std::mutex> lock(mutex_);
  if (exit_requested_ && !exit_posted_ && !stopping_) {
    exit_posted_ = true;
    // Settling the session can take a while, and callers of push() or stop() should not be held up
    // by it.
    lock.unlock();
    record_result(true);
    session_.post_event(kEMEventButton, 1, kEMButtonExit);
    session_.post_event(kEMEventButton, 0, kEMButtonExit);
    lock.lock();
  }
  // The worker stays until stop(), so an animation goes on recording through the application's
  // exit and is written below.
  changed_.wait(lock, [this] { return stopping_; });
  lock.unlock();
  // The window is closing: what was recorded is kept.
  if (animation_.recording()) finish_animation();
}

bool Feeder::drain() {
  for (;;) {
    InputAction action;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_ || exit_requested_) return false;
      if (queue_.empty()) return true;
      action = queue_.front();
      queue_.pop_front();
    }
    // Performed with the mutex released: screenshots and animations lock it to leave their notes,
    // and new keys can be queued meanwhile.
    perform(action);
  }
}

std::string Feeder::take_outcome() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Handing the text out also empties it, so one outcome is reported once.
  return std::exchange(outcome_, std::string());
}

std::string Feeder::take_note() {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::exchange(note_, std::string());
}

void Feeder::screenshot() {
  const std::string path = host::free_numbered_path("plenvik-lcd", "png");
  const Outcome outcome = session_.execute(Command::screenshot(path, "window"));
  std::string note;
  if (outcome.ok()) {
    std::error_code ignored;
    out_ << "screenshot: " << std::filesystem::absolute(path, ignored).string() << std::endl;
    note = "saved " + path;
  } else {
    report(messages_, outcome.message);
    note = "screenshot failed";
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    note_ = note;
  }
  // Called after the lock is released, so the callback may itself call take_note().
  if (wake_) wake_();
}

std::string Feeder::recording() {
  std::lock_guard<std::mutex> lock(mutex_);
  return recording_;
}

void Feeder::toggle_animation() {
  if (animation_.recording()) {
    finish_animation();
    if (wake_) wake_();
    return;
  }
  const std::string path = host::free_numbered_path("plenvik-animation", "webp");
  std::string why;
  std::string note;
  // The recording starts with the LCD as it stands, every earlier key handled.
  session_.settle();
  // The path is checked before recording starts, so an unusable one fails at once and not after
  // the whole animation is captured. Either failure leaves its reason in `why`.
  if (host::check_output_path(path, &why) && animation_.start(capture_, false, &why)) {
    animation_path_ = path;
    std::error_code ignored;
    out_ << "recording: " << std::filesystem::absolute(path, ignored).string() << std::endl;
  } else {
    report(messages_, "animation: " + why);
    note = "recording failed";
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // recording() hands out this guarded copy, so other threads need not touch `animation_`.
    recording_ = note.empty() ? path : "";
    note_ = note;
  }
  if (wake_) wake_();
}

void Feeder::finish_animation() {
  std::vector<std::uint8_t> file;
  std::string why;
  std::string note = "saved " + animation_path_;
  if (animation_.finish(&file, &why) &&
      host::write_output_file(
          animation_path_,
          std::string_view(reinterpret_cast<const char*>(file.data()), file.size()), &why)) {
    std::error_code ignored;
    out_ << "animation: " << std::filesystem::absolute(animation_path_, ignored).string()
         << std::endl;
  } else {
    report(messages_, "animation: " + why);
    note = "animation not written";
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // Cleared whether or not the file was written, since the recording is over in both cases.
  recording_.clear();
  note_ = note;
}

void Feeder::perform(const InputAction& action) {
  // The recording gets the time the action carries, not the time it left the queue, so a wait
  // behind a slow step does not distort it.
  const auto now = action.when;
  if (action.kind == InputAction::Screenshot) {
    screenshot();
    return;
  }
  if (action.kind == InputAction::Animation) {
    toggle_animation();
    return;
  }
  if (action.kind == InputAction::Type) {
    const Command command = Command::type(std::string(1, action.character), "window");
    recorder_.event(recorded_line(command), now);
    session_.execute(command);
    record_result(false);
    return;
  }
  const int state = action.kind == InputAction::Press ? 1 : 0;
  // The exit key is left out of a recording: a headless replay presses it at the end.
  if (action.code != kEMButtonExit) {
    recorder_.event(event_line(kEMEventButton, state, action.code), now);
  } else {
    // Taken before the key is posted, because record_result() does nothing once the session has
    // ended. For other keys the result is taken afterwards, when they have had their effect.
    record_result(true);
  }
  session_.post_event(kEMEventButton, state, action.code);
  if (action.code != kEMButtonExit) record_result(false);
}

void Feeder::record_result(bool at_end) {
  // After the end has been recorded nothing more is, so the release of the exit key adds no second
  // ending.
  if (!recorder_.is_open() || recorded_end_ || session_.ended()) return;
  // Lets the session handle what was posted, so the snapshot shows the result of the last key and
  // not the screen before it.
  session_.settle();
  const Snapshot s = take_snapshot();
  if (at_end) {
    recorder_.at_end(s.text_view());
  } else {
    recorder_.after_step(s.text_view(), s.clear_on_next_number == 1);
  }
  recorded_end_ = at_end;
}


}  // namespace sim
