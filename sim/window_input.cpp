/*
 * Feeds a session from one thread with both a played script and a person's input, and writes what
 * was fed as script lines. The window queues actions with push(); the thread performs them between
 * script steps, and alone once the script is over. The mutex guards the queue, the stop, exit and
 * pause flags and the note, and is let go while the session works. request_exit() ends the feeding
 * with the exit key, and stop() ends the thread.
 */
#include "sim/window_input.h"

#include <filesystem>
#include <ostream>
#include <utility>

#include "sim/camera_back.h"

namespace sim {
namespace {

std::string key_word(std::int32_t code) {
  const char* name = key_name(code);
  return name ? name : std::to_string(code);
}

Command key_command(CommandKind kind, std::int32_t code) {
  Command command;
  command.kind = kind;
  command.file = "window";
  command.word = kind == CommandKind::Press ? "press" : "release";
  command.key = code;
  return command;
}

}  // namespace

bool Recorder::open(const std::string& path, Clock::time_point start, std::string* why) {
  if (!out_.open(path, why)) {
    *why = "--record: " + *why;
    return false;
  }
  last_ = start;
  out_.write("# A session recorded in the plenvik window; replay it with\n"
             "# plenvik --headless --events " + path + "\n");
  return true;
}

bool Recorder::close(std::string* why) {
  // A run without a recording has nothing to commit and counts as a success.
  if (!out_.is_open()) return true;
  if (out_.commit(why)) return true;
  *why = "--record: " + *why;
  return false;
}

// An empty line leaves last_ alone, so the time around an unrecorded event goes into the next
// wait. Events 250.7 ms apart give "wait 250"; one stamped no later than the last gets no wait.
void Recorder::event(const std::string& line, Clock::time_point when) {
  if (!out_.is_open() || line.empty()) return;
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(when - last_);
  std::string lines;
  if (waited.count() > 0) lines = "wait " + std::to_string(waited.count()) + "\n";
  last_ = when;
  out_.write(lines + line + "\n");
}

// An empty result means the command is not recorded, which event() relies on: the exit key, as a
// key or a raw event, and the kinds that are not input.
std::string Recorder::line_for(const Command& command) {
  switch (command.kind) {
    case CommandKind::Press:
    case CommandKind::Release:
    case CommandKind::Tap: {
      if (command.key == camera::kExit) return "";
      const char* word = command.kind == CommandKind::Press     ? "press"
                         : command.kind == CommandKind::Release ? "release"
                                                                : "tap";
      return std::string(word) + " " + key_word(command.key);
    }
    case CommandKind::Raw:
      if (command.event_type == kEMEventButton && command.word12 == camera::kExit) return "";
      return "raw " + std::to_string(command.event_type) + " " + std::to_string(command.word8) +
             " " + std::to_string(command.word12);
    case CommandKind::Type:
      return "type " + command.text;
    default:
      return "";
  }
}

Feeder::Feeder(Session& session, Recorder& recorder, const Script* script, std::ostream& out,
               std::ostream& messages, std::function<void()> wake)
    : session_(session),
      recorder_(recorder),
      script_(script),
      out_(out),
      messages_(messages),
      wake_(std::move(wake)) {}

// The thread uses the session and the recorder by reference, so it must be joined before this
// object goes.
Feeder::~Feeder() { stop(); }

void Feeder::start() {
  playing_ = script_ != nullptr && !script_->commands.empty();
  thread_ = std::thread([this] { run(); });
}

bool Feeder::push(const InputAction& action) {
  std::lock_guard<std::mutex> lock(mutex_);
  // False means the action was dropped: the feeder is ending or the queue is full.
  if (stopping_ || exit_requested_ || queue_.size() >= kMaxQueued) return false;
  queue_.push_back(action);
  changed_.notify_one();
  return true;
}

void Feeder::request_exit() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Input still waiting is dropped; pace() and drain() then return false, which ends the script,
  // and run() posts the exit key.
  queue_.clear();
  exit_requested_ = true;
  changed_.notify_one();
}

void Feeder::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    changed_.notify_one();
  }
  // Joined outside the lock, since the thread needs the mutex to finish. The check lets stop() be
  // called again, as the destructor does.
  if (thread_.joinable()) thread_.join();
}

void Feeder::toggle_pause() {
  std::lock_guard<std::mutex> lock(mutex_);
  paused_ = !paused_;
  changed_.notify_one();
}

// Waits until the next script step is due; false when the feeder is to stop or exit. The queue is
// looked at before the pause, so a person's input still goes through while the script is paused.
bool Feeder::pace() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (stopping_ || exit_requested_) return false;
    if (!queue_.empty()) {
      // A person's keys and clicks go on while the script waits its turn.
      lock.unlock();
      // drain() takes the same mutex, so it must not be held here.
      if (!drain()) return false;
      lock.lock();
      continue;
    }
    if (paused_) {
      changed_.wait(lock);
      continue;
    }
    const auto now = std::chrono::steady_clock::now();
    if (step_.count() <= 0 || now >= next_step_) break;
    changed_.wait_until(lock, next_step_);
  }
  // Counted from now and not from the time planned, so a late step causes no burst: with steps of
  // 100 ms, one due at 1000 but played at 1030 puts the next at 1130.
  next_step_ = std::chrono::steady_clock::now() +
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(step_);
  return true;
}

void Feeder::run() {
  if (playing_) {
    next_step_ = std::chrono::steady_clock::now();
    for (const Command& command : script_->commands) {
      if (!drain() || session_.ended()) break;
      if (command.kind == CommandKind::Type && step_.count() > 0) {
        // One step a character, so that the highlight's walk can be followed.
        for (char c : command.text) {
          if (!pace() || session_.ended()) break;
          Command one = command;
          one.text = std::string(1, c);
          play(one);
          if (script_status_ != 0) break;
        }
      } else {
        // Other kinds, such as a screenshot, are played at once and use up no step.
        const bool step = command.kind == CommandKind::Press ||
                          command.kind == CommandKind::Release ||
                          command.kind == CommandKind::Tap || command.kind == CommandKind::Raw ||
                          command.kind == CommandKind::Type;
        // The application may have ended during the wait, so this is asked again after pace().
        if (step && (!pace() || session_.ended())) break;
        play(command);
      }
      if (script_status_ != 0) break;
    }
    playing_ = false;
    if (wake_) wake_();
  }
  while (drain()) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition looks at the queue under the lock, so an action pushed just after drain()
    // returned is not missed.
    changed_.wait(lock, [this] { return stopping_ || exit_requested_ || !queue_.empty(); });
  }
  std::unique_lock<std::mutex> lock(mutex_);
  if (exit_requested_ && !exit_posted_ && !stopping_) {
    // Marked under the lock before it is released for the session, so the exit key is posted once.
    exit_posted_ = true;
    lock.unlock();
    session_.post_event(kEMEventButton, 1, camera::kExit);
    session_.post_event(kEMEventButton, 0, camera::kExit);
    lock.lock();
  }
  changed_.wait(lock, [this] { return stopping_; });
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
    // Performed without the lock, so that push() does not wait for the session.
    perform(action);
  }
}

std::string Feeder::take_note() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Emptied as it is read, so a note is handed out once; a newer note replaces one not yet taken.
  return std::exchange(note_, std::string());
}

void Feeder::screenshot() {
  std::string path;
  for (int n = 1;; ++n) {
    path = "plenvik-lcd-" + std::to_string(n) + ".png";
    std::error_code ignored;
    // Takes the first free number: with 1 and 2 present it is 3. An error counts as absent, which
    // also ends the search.
    if (!std::filesystem::exists(path, ignored)) break;
  }
  Command command;
  command.kind = CommandKind::Screenshot;
  command.file = "window";
  command.word = "screenshot";
  command.text = path;
  const Outcome outcome = session_.execute(command);
  std::string note;
  if (outcome.ok()) {
    std::error_code ignored;
    out_ << "screenshot: " << std::filesystem::absolute(path, ignored).string() << std::endl;
    note = "saved " + path;
  } else {
    messages_ << "plenvik: " << outcome.message << std::endl;
    note = "screenshot failed";
  }
  {
    // The lock is dropped before the wake-up, so take_note() can have the mutex at once.
    std::lock_guard<std::mutex> lock(mutex_);
    note_ = note;
  }
  if (wake_) wake_();
}

void Feeder::perform(const InputAction& action) {
  // The action's own time, not the time it is performed, so the recording keeps the person's
  // rhythm even if the queue was slow.
  const auto now = action.when;
  if (action.kind == InputAction::Screenshot) {
    screenshot();
    return;
  }
  if (action.kind == InputAction::Type) {
    Command command;
    command.kind = CommandKind::Type;
    command.file = "window";
    command.word = "type";
    command.text = std::string(1, action.character);
    recorder_.event(Recorder::line_for(command), now);
    session_.execute(command);
    return;
  }
  const bool pressed = action.kind == InputAction::Press;
  recorder_.event(Recorder::line_for(key_command(pressed ? CommandKind::Press : CommandKind::Release,
                                                 action.code)),
                  now);
  session_.post_event(kEMEventButton, pressed ? 1 : 0, action.code);
}

void Feeder::play(const Command& command) {
  recorder_.event(Recorder::line_for(command), Recorder::Clock::now());
  const Outcome outcome = session_.execute(command);
  if (outcome.ok()) return;
  // Events after the application's end are dropped, as the camera would drop them.
  const bool event = command.kind == CommandKind::Press || command.kind == CommandKind::Release ||
                     command.kind == CommandKind::Tap || command.kind == CommandKind::Raw ||
                     command.kind == CommandKind::Type;
  if (event && session_.ended()) return;
  messages_ << "plenvik: " << command.where() << ": " << outcome.message << std::endl;
  // Any value but 0 makes run() leave the script: 1 for kFailed, 3 for other failures.
  script_status_ = outcome.status == Outcome::kFailed ? 1 : 3;
}

}  // namespace sim
