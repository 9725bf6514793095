/*
 * Writes a session's events to a text file that can be replayed, flushing after each one so that
 * the file keeps up with the session.
 */
#include "sim/window/recorder.h"

namespace sim {

bool Recorder::open(const std::string& path, Clock::time_point start, std::string* why) {
  out_.open(path, std::ios::out | std::ios::trunc);
  if (!out_) {
    *why = "cannot write the recording " + path;
    return false;
  }
  last_ = start;
  out_ << "# A session recorded in the plenvik window; replay it with\n"
       << "# plenvik --headless --events " << path << "\n";
  out_.flush();
  return true;
}

void Recorder::event(const std::string& line, Clock::time_point when) {
  if (!out_.is_open() || line.empty()) return;
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(when - last_);
  // Time since the last written event: 250.7 ms gives "wait 250", under 1 ms gives none.
  if (waited.count() > 0) out_ << "wait " << waited.count() << "\n";
  last_ = when;
  out_ << line << "\n";
  out_.flush();
}

}  // namespace sim
