// A run of the application on the host platform, driven by script commands.
#pragma once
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

// Puts the application's module-level variables back to their static initial values,
// so that one process can start the application again.
void reset_application_state();

// Loads the font once per process; later calls return the first outcome.
bool ensure_font(const std::string& pattern, std::string* why);

// 64-bit FNV-1a over the width and the height (each 4 bytes, little-endian) and then
// the RGB bytes, row by row.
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
// Reads the application's state; call on the application's thread or while it waits.
Snapshot take_snapshot();

// One trace line (no end of line), e.g.
// {"seq":5,"type":2,"state":1,"id":11,"text":"7","cursor":[0,0],...,"updates":6}
std::string trace_line(std::uint64_t seq, const EMEventRecord& record, const Snapshot& state);
// The state alone, for the `state` command.
std::string state_line(const Snapshot& state, bool ended);
std::string json_escape(const std::string& text);

struct SessionOptions {
  std::string product = host::product::kDefaultName;
  std::uint32_t firmware = host::product::kDefaultFirmware;
  bool real_time = false;
  int port_width = host::display::kDefaultWidth;
  int port_height = host::display::kDefaultHeight;
  std::ostream* trace = nullptr;   // JSON Lines of released records, or none
  std::ostream* output = nullptr;  // what `hash` and `state` print, or none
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

// One run: start() resets the host and the application, configures the platform and
// calls JumpStart; execute() runs commands in order, each one waiting until its event
// records have been released; stop() presses exit and waits for the application to end.
// Not copyable; one Session at a time per process (the host is process-wide).
class Session {
 public:
  explicit Session(SessionOptions options);
  ~Session();  // stops a running application
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool start(std::string* why);
  Outcome execute(const Command& command);
  // Presses exit (24) if the application still runs, waits for it to end; if it does
  // not, shuts the event queue and interrupts its pauses. False if it never ended.
  bool stop(std::string* why);

  // Runs `script`: stops at the first failed or impossible command and reports it
  // as "FILE:LINE: ..." in `message`. Returns the exit status 0, 1 (expectation) or
  // 3 (error). Does not stop the application.
  int run(const Script& script, std::string* message);

  // Posts one record without waiting (a window's button); false if the queue is shut.
  // Post every record of a session through here so that the trace stays in step.
  bool post_event(std::uint16_t type, std::int32_t word8, std::int32_t word12);
  // Posts one record and waits for its release; false if the application has ended.
  bool post_and_wait(std::uint16_t type, std::int32_t word8, std::int32_t word12);
  // Waits until the application waits for events with every posted record released,
  // or has ended; after this the application's state may be read from this thread.
  void settle();
  bool ended() const;
  std::uint64_t traced() const;  // records traced so far (the last seq)
  const SessionOptions& options() const { return options_; }

 private:
  bool post(std::uint16_t type, std::int32_t word8, std::int32_t word12, bool hidden);
  bool wait_released();  // every posted record released; false if the application ended
  Outcome tap(std::int32_t key);
  Outcome type_text(const Command& command);
  Outcome expect(const Command& command);
  Outcome screenshot(const Command& command);
  void print(const std::string& line);
  void on_released(const EMEventRecord& record);

  SessionOptions options_;
  bool started_ = false;
  bool stopped_ = false;
  std::uint64_t posted_ = 0;      // records posted by this session
  mutable std::mutex mutex_;      // guards what follows and the two streams
  std::deque<bool> in_flight_;    // posted, not yet released: true for a hidden record
  std::uint64_t traced_ = 0;      // released records that were not hidden
};

}  // namespace sim
