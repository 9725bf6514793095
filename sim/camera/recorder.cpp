#include "sim/camera/recorder.h"

namespace sim {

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

void Recorder::event(const std::string& line, Clock::time_point when) {
  if (!out_.is_open() || line.empty()) return;
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(when - last_);
  std::string lines;
  if (waited.count() > 0) lines = "wait " + std::to_string(waited.count()) + "\n";
  last_ = when;
  out_.write(lines + line + "\n");
}

bool Recorder::close(std::string* why) {
  if (!out_.is_open()) return true;
  if (out_.commit(why)) return true;
  *why = "--record: " + *why;
  return false;
}

}  // namespace sim
