// The application manager: one application at a time, its main function on a thread of
// its own.
#include "host/application.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "host/clock.h"
#include "host/events.h"
#include "host/locked.h"
#include "host/notify.h"
#include "platform/am.h"

namespace host::application {
namespace {

// State of the single run, guarded by `mutex`. `started` stays true after the main function
// returns, so a run is in progress only while `started` is set and `ended` is not.
struct Manager {
  std::mutex mutex;
  std::condition_variable ended_changed;
  std::thread thread;
  std::string name;
  bool started = false;
  bool ended = false;
  int exit_status = 0;
  bool init_called = false;
  std::int32_t init_flags = 0;
  bool exit_called = false;
  std::uint8_t exit_id = 0;
  bool self_id_fails = false;

  // A run under `run_name` that has made none of its calls yet; with `run_started` false,
  // no run at all.
  void begin(const std::string& run_name, bool run_started) {
    // The caller holds the lock. `thread` is left alone and must already be joined; self_id_fails
    // also stays, so a test can set it before the application is created.
    name = run_name;
    started = run_started;
    ended = false;
    exit_status = 0;
    init_called = false;
    init_flags = 0;
    exit_called = false;
    exit_id = 0;
  }
};

Manager& manager() {
  static Manager instance;
  return instance;
}

// One field of the manager, read under its lock.
template <typename T>
T locked(T Manager::*field) {
  Manager& m = manager();
  std::lock_guard<std::mutex> lock(m.mutex);
  // Returned by value, so the copy is complete before the lock is released.
  return m.*field;
}

// Lock-free view of the run, for the event manager's waits and the clock.
std::atomic<bool> is_running{false};
// Set only in run_main; every other thread reads its own copy, which stays false.
thread_local bool is_application_thread = false;

void run_main(AMMainFunction main_function) {
  is_application_thread = true;
  const int status = main_function();
  Manager& m = manager();
  {
    // The status is stored together with `ended`, so whoever sees the end also sees the result.
    std::lock_guard<std::mutex> lock(m.mutex);
    m.exit_status = status;
    m.ended = true;
    is_running = false;
  }
  m.ended_changed.notify_all();
  // Called without the lock, since std::mutex is not recursive and run state may be asked for
  // here. A waiter can wake before these notices have gone out; join() waits for them too.
  events::on_application_end();
  notify_change();
}

}  // namespace

bool running() { return is_running.load(); }

bool ended() {
  Manager& m = manager();
  std::lock_guard<std::mutex> lock(m.mutex);
  return m.ended;
}

bool wait_ended(std::chrono::milliseconds timeout) {
  Manager& m = manager();
  std::unique_lock<std::mutex> lock(m.mutex);
  // The predicate makes an earlier end return at once and ignores spurious wake-ups.
  return m.ended_changed.wait_for(lock, timeout, [&] { return m.ended; });
}

void join() {
  Manager& m = manager();
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(m.mutex);
    // Moved out so the join happens unlocked: run_main needs this mutex to record its end, and
    // joining under it would deadlock. A second caller finds an empty thread and returns
    // immediately.
    thread = std::move(m.thread);
  }
  if (thread.joinable()) thread.join();
}

std::string name() { return locked(&Manager::name); }

int exit_status() { return locked(&Manager::exit_status); }

bool exit_called() { return locked(&Manager::exit_called); }

std::uint8_t exit_id() { return locked(&Manager::exit_id); }

bool init_called() { return locked(&Manager::init_called); }

std::int32_t init_flags() { return locked(&Manager::init_flags); }

bool on_application_thread() { return is_application_thread; }

void set_self_id_fails(bool fails) {
  Manager& m = manager();
  std::lock_guard<std::mutex> lock(m.mutex);
  m.self_id_fails = fails;
}

void reset() {
  // Must precede join(), which would otherwise wait on a main function still blocked on events or
  // in a pause.
  if (running()) {
    events::shut();
    clock::interrupt();
  }
  join();
  Manager& m = manager();
  std::lock_guard<std::mutex> lock(m.mutex);
  m.begin("", false);
  m.self_id_fails = false;
}

}  // namespace host::application

using host::application::manager;

extern "C" int AMCreateApplication(const char* name, uint8_t* appId, AMMainFunction mainFunction,
                                   int32_t reserved1, int32_t reserved2, int32_t stackSize) {
  (void)appId;
  (void)reserved1;
  (void)reserved2;
  (void)stackSize;  // the host thread's own stack is ample
  if (name == nullptr || mainFunction == nullptr) return -1;
  host::application::Manager& m = manager();
  std::thread finished;
  {
    std::lock_guard<std::mutex> lock(m.mutex);
    if (m.started && !m.ended) return -1;  // one application at a time
    // The previous run's thread has to be joined before m.thread is assigned again, because
    // assigning over a joinable std::thread calls std::terminate.
    finished = std::move(m.thread);
  }
  if (finished.joinable()) finished.join();

  std::lock_guard<std::mutex> lock(m.mutex);
  if (m.started && !m.ended) return -1;  // another caller won the race while joining
  m.begin(name, true);
  // Set before the thread exists, so a main function that returns at once cannot have its false
  // overwritten by a late true.
  host::application::is_running = true;
  m.thread = std::thread(host::application::run_main, mainFunction);
  return 0;
}

extern "C" int AMAppInit(int32_t flags) {
  host::locked(manager(), [flags](auto& m) { m.init_called = true; m.init_flags = flags; });
  return 0;
}

extern "C" int AMGetSelfAppID(uint8_t* appId) {
  host::application::Manager& m = manager();
  std::lock_guard<std::mutex> lock(m.mutex);
  if (appId == nullptr || m.self_id_fails) return -1;
  *appId = host::application::kAppId;
  return 0;
}

// Only records the call; the run ends when the main function returns. A repeated call replaces the
// identifier.
extern "C" int AMAppExit(uint8_t appId) {
  host::locked(manager(), [appId](auto& m) { m.exit_called = true; m.exit_id = appId; });
  return 0;
}
