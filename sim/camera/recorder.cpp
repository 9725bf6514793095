#include "sim/camera/recorder.h"

#include "sim/script/words.h"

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

std::string expect_text_line(std::string_view text) {
  return "expect-text " + words::quoted(text) + "\n";
}

void Recorder::after_step(std::string_view text, bool shows_result) {
  if (out_.is_open() && shows_result && !showed_result_) out_.write(expect_text_line(text));
  showed_result_ = shows_result;
}

void Recorder::at_end(std::string_view text) {
  if (out_.is_open()) out_.write(expect_text_line(text));
}

bool Recorder::close(std::string* why) {
  if (!out_.is_open()) return true;
  if (out_.commit(why)) return true;
  *why = "--record: " + *why;
  return false;
}

}  // namespace sim
