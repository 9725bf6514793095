// A session's button events as a script that replays headless, as the window and the
// page record them.
#pragma once
#include <chrono>
#include <functional>
#include <mutex>
#include <string>

#include "host/output_file.h"

namespace sim {

// Writes a session's events as script lines, with `wait` lines for the time between,
// through host::OutputFile: a file appears only once the session is complete. The
// feeder's thread records while the window's thread may close it (a lost display).
class Recorder {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts the time at `start`; false with a reason when the file cannot be written. A
  // FIFO is opened once a reader has opened it, asking `give_up` between looks; false
  // when it says so first.
  bool open(const std::string& path, Clock::time_point start, std::string* why,
            const std::function<bool()>& give_up = {});
  bool is_open();
  // One script line (see recorded_line) at time `when`, after the wait since the
  // previous one; an empty line is left out.
  void event(const std::string& line, Clock::time_point when);
  // Puts the recording in place; false with a reason when any of it could not be
  // written. Events after it are left out.
  bool close(std::string* why);

 private:
  std::mutex mutex_;  // guards what follows
  host::OutputFile out_;
  Clock::time_point last_;
};

}  // namespace sim
