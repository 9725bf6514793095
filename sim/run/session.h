// A run of the application on the host platform, driven by script commands.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <string>

#include "platform/em.h"
#include "sim/run/harness.h"
#include "sim/run/report.h"
#include "sim/script/script.h"

namespace sim {

struct SessionOptions {
  HostConfig host;                 // the camera the session starts
  std::ostream* trace = nullptr;   // JSON Lines of released records, or none
  std::ostream* output = nullptr;  // what `hash` and `state` print, or none
  std::ostream* notes = nullptr;   // one-line notes (events after the end), or none
  // Called on the application's thread after each traced record, with the trace's seq.
  std::function<void(const EMEventRecord& record, std::uint64_t seq)> on_release;
  std::chrono::milliseconds stop_timeout{5000};  // for the application to end at the stop
  // For an application that did not end in stop_timeout to end once its queue is shut and
  // its pauses are interrupted.
  std::chrono::milliseconds interrupt_timeout{1000};
};

struct Outcome {
  enum Status {
    kOk,      // done, or the expectation held
    kFailed,  // an expectation did not hold
    kError,   // could not be done (a file not written, the application has ended)
  };
  Status status = kOk;
  std::string message;  // kOk: the figure asked for (hash, path), may be empty
  bool ok() const { return status == kOk; }
  // kExitOk, kExitExpectation for kFailed, kExitTrouble for kError.
  int exit_status() const;
};

// What became of one command of a script.
enum class Step {
  Done,     // it ran and held
  Dropped,  // an event after the application's end, dropped as the camera would drop it
  Stopped,  // it failed or could not be done: the script stops here
};

// One run: start() prepares the host from the options' HostConfig and starts the
// application; execute() runs one command,
// returning once its event records have been released; stop() presses exit and waits
// for the application to end. One Session at a time per process.
class Session {
 public:
  explicit Session(SessionOptions options = {});
  ~Session();  // stops a running application
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool start(std::string* why);
  Outcome execute(const Command& command);
  // Presses exit (24) if the application still runs and waits for it to end; if it
  // does not, shuts the event queue and interrupts its pauses. False if it never ended.
  bool stop(std::string* why);

  // Runs one command of a script: the rule for events after the application's end is
  // here, for every player of scripts (sim/run/player.h). `outcome` is set for Stopped.
  Step play(const Command& command, Outcome* outcome);
  // Plays `script` (sim::play) with the first dropped event noted on the notes stream.
  int run(const Script& script, std::string* message);
  // Writes "plenvik: LINE" on `stream` (none: nothing), in turn with the session's other
  // writers.
  void note(std::ostream* stream, const std::string& line);
  // Writes `text` as it is on `stream` (none: nothing) and flushes it, in turn with the
  // session's other writers: a player hook's drawing beside the trace.
  void write(std::ostream* stream, const std::string& text);

  // Posts one record without waiting (a window's button); false if the queue is shut.
  // Post every record of a session through here so that the trace stays in step.
  bool post_event(std::uint16_t type, std::int32_t word8, std::int32_t word12);
  // Waits until every record posted so far has been released; false if the application
  // ended first.
  bool wait_released();
  // Waits until the application waits for events with every posted record released,
  // or has ended; afterwards its state may be read on this thread.
  void settle();
  bool ended() const;
  std::uint64_t traced() const;  // records traced so far (the last seq)

 private:
  bool post(std::uint16_t type, std::int32_t word8, std::int32_t word12, bool hidden);
  Outcome events_outcome();
  Outcome type_text(const Command& command);
  Outcome post_command(const Command& command);
  Outcome expect(const Command& command);
  Outcome screenshot(const Command& command);
  void print(std::ostream* stream, const std::string& line);
  void on_released(const EMEventRecord& record);

  SessionOptions options_;
  bool started_ = false;
  bool stopped_ = false;
  // Posting may come from two threads (a window's buttons and its script player).
  std::atomic<bool> exit_posted_{false};  // a press of the exit key has been posted
  std::atomic<std::uint64_t> posted_{0};  // records posted, hidden ones included
  mutable std::mutex mutex_;    // guards what follows and the streams
  std::deque<bool> in_flight_;  // posted, not yet released: true for a hidden record
  std::uint64_t traced_ = 0;    // released records that were not hidden
};

}  // namespace sim
