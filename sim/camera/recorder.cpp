#include "sim/camera/recorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace sim {
namespace {

// A FIFO's writer blocks in open() until a reader comes, beyond the reach of the signals
// the window takes: look for a reader without blocking, until one is there or `give_up`.
// The descriptor keeps the reader's end open while the recording opens its own.
int wait_for_reader(const std::string& path, const std::function<bool()>& give_up,
                    std::string* why) {
  struct stat info;
  if (!give_up || ::stat(path.c_str(), &info) != 0 || !S_ISFIFO(info.st_mode)) return -1;
  for (;;) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) return fd;
    if (errno != ENXIO && errno != EINTR) return -1;  // the recording's open says why
    if (give_up()) {
      *why = "--record: " + path + ": no reader opened the FIFO before the end was asked";
      return -2;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

bool Recorder::open(const std::string& path, Clock::time_point start, std::string* why,
                    const std::function<bool()>& give_up) {
  const int reader = wait_for_reader(path, give_up, why);
  if (reader == -2) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  const bool opened = out_.open(path, why);
  if (reader >= 0) ::close(reader);
  if (!opened) {
    *why = "--record: " + *why;
    return false;
  }
  last_ = start;
  out_.write("# A session recorded in the plenvik window; replay it with\n"
             "# plenvik --headless --events " + path + "\n");
  return true;
}

bool Recorder::is_open() {
  std::lock_guard<std::mutex> lock(mutex_);
  return out_.is_open();
}

void Recorder::event(const std::string& line, Clock::time_point when) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!out_.is_open() || line.empty()) return;
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(when - last_);
  std::string lines;
  if (waited.count() > 0) lines = "wait " + std::to_string(waited.count()) + "\n";
  last_ = when;
  out_.write(lines + line + "\n");
}

bool Recorder::close(std::string* why) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!out_.is_open()) return true;
  if (out_.commit(why)) return true;
  *why = "--record: " + *why;
  return false;
}

}  // namespace sim
