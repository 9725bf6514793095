// The application's pauses: instant on a virtual clock, or real and interruptible.
#include "host/clock.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <ctime>
#include <mutex>

#include "host/application.h"
#include "host/locked.h"

extern "C" int __real_nanosleep(const struct timespec* request, struct timespec* remaining);

namespace host::clock {
namespace {

using std::chrono::nanoseconds;
using std::chrono::steady_clock;

struct Clock {
  std::mutex mutex;
  std::condition_variable interrupted_changed;
  Mode mode = Mode::Virtual;
  nanoseconds virtual_now{0};
  steady_clock::time_point real_start = steady_clock::now();
  std::vector<nanoseconds> pauses;
  bool interrupted = false;
};

Clock& the_clock() {
  static Clock instance;
  return instance;
}

// Sleeps until `deadline` unless interrupted first; true when the whole time passed.
bool sleep_until(Clock& c, std::unique_lock<std::mutex>& lock, steady_clock::time_point deadline) {
  return !c.interrupted_changed.wait_until(lock, deadline, [&] { return c.interrupted; });
}

void store(struct timespec* remaining, nanoseconds length) {
  if (remaining == nullptr) return;
  if (length < nanoseconds::zero()) length = nanoseconds::zero();
  remaining->tv_sec = static_cast<time_t>(length.count() / 1000000000);
  remaining->tv_nsec = static_cast<long>(length.count() % 1000000000);
}

// The application's nanosleep, with its argument checks and error codes.
int application_pause(const struct timespec* request, struct timespec* remaining) {
  if (request == nullptr) {
    errno = EFAULT;
    return -1;
  }
  if (request->tv_sec < 0 || request->tv_nsec < 0 || request->tv_nsec > 999999999) {
    errno = EINVAL;
    return -1;
  }
  // Longer than a century is as good as forever, and keeps the arithmetic in range (in
  // 64 bits: a century does not fit a 32-bit time_t).
  constexpr long long kLongestSeconds = 100LL * 365 * 24 * 3600;
  const long long seconds = std::min<long long>(request->tv_sec, kLongestSeconds);
  const nanoseconds length = std::chrono::seconds(seconds) + nanoseconds(request->tv_nsec);
  Clock& c = the_clock();
  std::unique_lock<std::mutex> lock(c.mutex);
  c.pauses.push_back(length);
  if (c.mode == Mode::Virtual) {
    c.virtual_now += length;
    return 0;
  }
  const auto deadline = steady_clock::now() + length;
  if (sleep_until(c, lock, deadline)) return 0;
  store(remaining, deadline - steady_clock::now());
  errno = EINTR;
  return -1;
}

}  // namespace

void set_mode(Mode mode) {
  locked(the_clock(), [mode](Clock& c) { c.mode = mode; });
}

Mode mode() {
  return locked(the_clock(), [](Clock& c) { return c.mode; });
}

std::chrono::nanoseconds now() {
  return locked(the_clock(), [](Clock& c) {
    if (c.mode == Mode::Virtual) return c.virtual_now;
    return std::chrono::duration_cast<nanoseconds>(steady_clock::now() - c.real_start);
  });
}

void advance(std::chrono::nanoseconds length) {
  if (length <= nanoseconds::zero()) return;
  Clock& c = the_clock();
  std::unique_lock<std::mutex> lock(c.mutex);
  if (c.mode == Mode::Virtual) {
    c.virtual_now += length;
    return;
  }
  sleep_until(c, lock, steady_clock::now() + length);
}

void interrupt() {
  Clock& c = the_clock();
  locked(c, [](Clock& state) { state.interrupted = true; });
  c.interrupted_changed.notify_all();
}

std::vector<std::chrono::nanoseconds> requested_pauses() {
  return locked(the_clock(), [](Clock& c) { return c.pauses; });
}

void reset() {
  locked(the_clock(), [](Clock& c) {
    c.mode = Mode::Virtual;
    c.virtual_now = nanoseconds::zero();
    c.real_start = steady_clock::now();
    c.pauses.clear();
    c.interrupted = false;
  });
}

}  // namespace host::clock

// Every nanosleep of a program linked with the host lands here. Only the application's
// thread is on the host clock; any other thread (std::this_thread::sleep_for included)
// sleeps for real.
extern "C" int __wrap_nanosleep(const struct timespec* request, struct timespec* remaining) {
  if (!host::application::on_application_thread()) return __real_nanosleep(request, remaining);
  return host::clock::application_pause(request, remaining);
}
