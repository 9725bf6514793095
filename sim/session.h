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

#include "host/devices.h"
#include "host/display.h"
#include "host/image.h"
#include "platform/em.h"
#include "sim/script.h"

namespace sim {

// What the simulated camera is: set once from the command line, used by every start.
struct HostConfig {
  std::string product = host::product::kDefaultName;           // "ptid"
  std::uint32_t firmware = host::product::kDefaultFirmware;    // "fwrv"
  bool real_time = false;  // pauses and waits take wall-clock time; else a virtual clock
  int port_width = host::display::kDefaultWidth;
  int port_height = host::display::kDefaultHeight;
};
HostConfig& host_config();  // the process's configuration (the host is process-wide)

// Puts the application's module-level variables back to their static initial values,
// so that one process can start the application again.
void reset_application_state();

// Resets every host service and the application's state, then applies host_config().
// Session::start does this; whoever starts the application otherwise calls it first.
void prepare_host();

// Loads the font once per process; later calls return the first outcome.
bool ensure_font(const std::string& pattern, std::string* why);

// 64-bit FNV-1a (offset basis 0xcbf29ce484222325, prime 0x100000001b3) over the width
// and the height, each as 4 bytes little-endian, then the RGB bytes row by row.
std::uint64_t image_hash(const host::Image& image);

// The calculator's state as the trace shows it.
struct Snapshot {
  std::string text;  // calc_string
  int cursor_x = 0;
  int cursor_y = 0;
  int clear_on_next_number = 0;
  int error = 0;
  int last_button = 0;
  int display_on = 0;
  std::uint64_t updates = 0;  // GMNUpdateDisplayPort calls since the start
};
// Reads the application's state; call on the application's thread or after settle().
Snapshot take_snapshot();

// One trace line (no end of line):
// {"seq":5,"type":2,"state":1,"id":11,"text":"7","cursor":[0,0],...,"updates":6}
std::string trace_line(std::uint64_t seq, const EMEventRecord& record, const Snapshot& state);
// The state alone, for the `state` command.
std::string state_line(const Snapshot& state, bool ended);
std::string json_escape(const std::string& text);

struct SessionOptions {
  std::ostream* trace = nullptr;   // JSON Lines of released records, or none
  std::ostream* output = nullptr;  // what `hash` and `state` print, or none
  std::ostream* notes = nullptr;   // one-line notes (events after the end), or none
  // Called on the application's thread after each traced record, with the trace's seq.
  std::function<void(const EMEventRecord& record, std::uint64_t seq)> on_release;
  std::chrono::milliseconds stop_timeout{5000};  // for the application to end at the stop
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
};

// One run: start() calls prepare_host() and JumpStart; execute() runs one command,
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

  // Runs `script` in order; stops at the first failed or impossible command and
  // reports it as "FILE:LINE: ..." in `message`. Returns 0, 1 (an expectation failed)
  // or 3 (a command could not be done). Leaves the application running.
  int run(const Script& script, std::string* message);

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
  bool noted_end_ = false;
  mutable std::mutex mutex_;    // guards what follows and the streams
  std::deque<bool> in_flight_;  // posted, not yet released: true for a hidden record
  std::uint64_t traced_ = 0;    // released records that were not hidden
};

}  // namespace sim
