// The event manager: a FIFO of records drawn from a fixed pool, so that posting never
// allocates and a flood of events blocks its poster instead of growing memory.
//
// A hand-off between two threads costs two wake-ups if each side sleeps; a press takes a
// few microseconds to handle, so the application's wait for the next record and a
// poster's wait for a release first yield the processor a bounded number of times,
// watching a counter, and only then sleep. A wake-up is sent only to a side that sleeps.
#include "host/events.h"

#include <array>
#include <atomic>
#include <bitset>
#include <condition_variable>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "host/application.h"
#include "host/spin_lock.h"


namespace host::events {
namespace {

// Before a wait sleeps it yields the processor up to kYields times, watching a counter:
// about 100 microseconds where a yield with nothing else to run costs one, and a yield
// lets the other side run at once when both share a core. (Busy checks with a pause
// instruction measured slower here: they take the core from a sibling thread.)
constexpr int kYields = 100;

// Yields until `ready` holds or the yields run out; true when it holds.
template <class Ready>
bool spin(Ready ready) {
  for (int i = 0; i < kYields; ++i) {
    if (ready()) return true;
    std::this_thread::yield();
  }
  return ready();
}

struct Manager {
  host::SpinLock mutex;
  std::condition_variable_any queued;    // a record was queued, or the queue was shut or interrupted
  std::condition_variable_any freed;     // a slot went back to the pool, or the queue was shut
  std::condition_variable_any released;  // a record was released, or the application ended

  std::array<EMEventRecord, kPoolSize> pool{};
  std::array<std::size_t, kPoolSize> free_slots{};  // stack of unused slot indices
  std::size_t free_count = 0;
  std::array<std::size_t, kPoolSize> queue{};  // ring of queued slot indices, oldest first
  std::size_t queue_head = 0;
  std::size_t queue_count = 0;
  std::array<bool, kPoolSize> held{};  // handed out by EMGetEvent and not yet released

  std::bitset<256> registered;
  bool open_fails = false;
  bool shut = false;
  bool interrupt = false;
  std::uint64_t posted = 0;
  std::uint64_t released_total = 0;
  std::uint64_t gets = 0;
  // Threads asleep on each condition, so that nobody signals a condition nobody waits on.
  int getters_asleep = 0;
  int posters_asleep = 0;
  int releases_awaited = 0;
  // Changes whenever EMGetEvent may have something to do (a record queued, the queue shut
  // or interrupted), and with every release: watched without the lock while spinning.
  std::atomic<std::uint64_t> wake_getter{0};
  std::atomic<std::uint64_t> released_seen{0};
  std::atomic<bool> shut_seen{false};
  // Shared so that a release copies a pointer, never the function and what it captured.
  std::shared_ptr<const ReleaseListener> listener;

  Manager() { clear(); }

  void clear() {
    for (std::size_t i = 0; i < kPoolSize; ++i) free_slots[i] = kPoolSize - 1 - i;
    free_count = kPoolSize;
    queue_head = 0;
    queue_count = 0;
    held.fill(false);
  }

  void drop_queued() {
    while (queue_count > 0) {
      free_slots[free_count++] = queue[queue_head];
      queue_head = (queue_head + 1) % kPoolSize;
      --queue_count;
    }
  }
};

Manager& manager() {
  static Manager instance;
  return instance;
}

#ifdef PLENVIK_PLANTED_FAULTS
// A test build's planted fault: with PLENVIK_PLANT_SWAPPED_ID set, the button's id is
// stored in the other byte order, a difference scripts/differential must report.
std::int32_t planted(std::int32_t word) {
  static const bool swapped = std::getenv("PLENVIK_PLANT_SWAPPED_ID") != nullptr;
  return swapped ? static_cast<std::int32_t>(__builtin_bswap32(static_cast<std::uint32_t>(word)))
                 : word;
}
#else
std::int32_t planted(std::int32_t word) { return word; }
#endif

}  // namespace

bool post(std::uint16_t type, std::int32_t word8, std::int32_t word12) {
  Manager& m = manager();
  std::unique_lock<host::SpinLock> lock(m.mutex);
  if (!(m.shut || m.free_count > 0 || !application::running())) {
    ++m.posters_asleep;
    m.freed.wait(lock, [&] { return m.shut || m.free_count > 0 || !application::running(); });
    --m.posters_asleep;
  }
  if (m.shut || m.free_count == 0) return false;

  const std::size_t slot = m.free_slots[--m.free_count];
  EMEventRecord& record = m.pool[slot];
  std::memset(&record, 0, sizeof record);
  record.eventType = type;
  record.buttonState = word8;
  record.buttonId = planted(word12);
  record.sequence = static_cast<std::uint32_t>(++m.posted);
  m.queue[(m.queue_head + m.queue_count) % kPoolSize] = slot;
  ++m.queue_count;
  m.wake_getter.fetch_add(1, std::memory_order_release);
  const bool asleep = m.getters_asleep > 0;
  lock.unlock();
  if (asleep) m.queued.notify_one();
  return true;
}

bool post_button(std::int32_t key, std::int32_t state) { return post(kEMEventButton, state, key); }

void shut() {
  Manager& m = manager();
  {
    std::lock_guard<host::SpinLock> lock(m.mutex);
    m.shut = true;
    m.shut_seen.store(true, std::memory_order_release);
    m.wake_getter.fetch_add(1, std::memory_order_release);
    m.drop_queued();
  }
  m.queued.notify_all();
  m.freed.notify_all();
  m.released.notify_all();
}

std::uint64_t released_count() {
  Manager& m = manager();
  std::lock_guard<host::SpinLock> lock(m.mutex);
  return m.released_total;
}

std::uint64_t posted_count() {
  Manager& m = manager();
  std::lock_guard<host::SpinLock> lock(m.mutex);
  return m.posted;
}

namespace {

// Waits until `count` records have been released (all posted ones with `all`).
bool wait_for_releases(std::uint64_t count, bool all) {
  Manager& m = manager();
  std::uint64_t target = count;
  if (all) {
    std::lock_guard<host::SpinLock> lock(m.mutex);
    target = m.posted;
  }
  spin([&] {
    return m.released_seen.load(std::memory_order_acquire) >= target ||
           m.shut_seen.load(std::memory_order_acquire);
  });
  std::unique_lock<host::SpinLock> lock(m.mutex);
  auto done = [&] {
    return m.released_total >= (all ? m.posted : count) || m.shut || !application::running();
  };
  if (!done()) {
    ++m.releases_awaited;
    m.released.wait(lock, done);
    --m.releases_awaited;
  }
  return m.released_total >= (all ? m.posted : count);
}

}  // namespace

bool wait_released(std::uint64_t count) { return wait_for_releases(count, false); }

bool wait_idle() { return wait_for_releases(0, true); }

void set_release_listener(ReleaseListener listener) {
  Manager& m = manager();
  std::lock_guard<host::SpinLock> lock(m.mutex);
  m.listener = listener ? std::make_shared<const ReleaseListener>(std::move(listener)) : nullptr;
}

bool is_registered(std::uint8_t app_id) {
  Manager& m = manager();
  std::lock_guard<host::SpinLock> lock(m.mutex);
  return m.registered.test(app_id);
}

void set_open_fails(bool fails) {
  Manager& m = manager();
  std::lock_guard<host::SpinLock> lock(m.mutex);
  m.open_fails = fails;
}

std::uint64_t get_calls() {
  Manager& m = manager();
  std::lock_guard<host::SpinLock> lock(m.mutex);
  return m.gets;
}

void interrupt_wait() {
  Manager& m = manager();
  {
    std::lock_guard<host::SpinLock> lock(m.mutex);
    m.interrupt = true;
    m.wake_getter.fetch_add(1, std::memory_order_release);
  }
  m.queued.notify_all();
}

void on_application_end() {
  Manager& m = manager();
  {
    // Taking the lock orders this wake-up after any waiter's test of running().
    std::lock_guard<host::SpinLock> lock(m.mutex);
  }
  m.released.notify_all();
  m.freed.notify_all();
}

void reset() {
  Manager& m = manager();
  {
    std::lock_guard<host::SpinLock> lock(m.mutex);
    m.clear();
    m.registered.reset();
    m.open_fails = false;
    m.shut = false;
    m.interrupt = false;
    m.posted = 0;
    m.released_total = 0;
    m.released_seen.store(0, std::memory_order_release);
    m.shut_seen.store(false, std::memory_order_release);
    m.gets = 0;
    m.listener = nullptr;
  }
  m.freed.notify_all();
}

}  // namespace host::events

using host::events::manager;

extern "C" int EMOpen(uint8_t appId, int32_t flags) {
  (void)flags;
  host::events::Manager& m = manager();
  std::lock_guard<host::SpinLock> lock(m.mutex);
  if (appId == 0 || m.open_fails) return -1;
  m.registered.set(appId);
  return 0;
}

extern "C" int EMGetEvent(uint8_t appId, EMEventRecord** record) {
  host::events::Manager& m = manager();
  std::unique_lock<host::SpinLock> lock(m.mutex);
  ++m.gets;
  if (record == nullptr || !m.registered.test(appId)) return -1;
  auto ready = [&] { return m.shut || m.interrupt || m.queue_count > 0; };
  if (!ready()) {
    const std::uint64_t seen = m.wake_getter.load(std::memory_order_relaxed);
    lock.unlock();
    host::events::spin(
        [&] { return m.wake_getter.load(std::memory_order_acquire) != seen; });
    lock.lock();
    if (!ready()) {
      ++m.getters_asleep;
      m.queued.wait(lock, ready);
      --m.getters_asleep;
    }
  }
  if (m.shut) return -1;
  if (m.interrupt) {
    m.interrupt = false;
    return -1;
  }
  const std::size_t slot = m.queue[m.queue_head];
  m.queue_head = (m.queue_head + 1) % host::events::kPoolSize;
  --m.queue_count;
  m.held[slot] = true;
  *record = &m.pool[slot];
  return 0;
}

extern "C" int EMReleaseEventRecord(EMEventRecord* record) {
  host::events::Manager& m = manager();
  std::unique_lock<host::SpinLock> lock(m.mutex);
  const auto first = reinterpret_cast<std::uintptr_t>(m.pool.data());
  const auto address = reinterpret_cast<std::uintptr_t>(record);
  const std::uintptr_t offset = address - first;
  if (address < first || offset >= sizeof m.pool || offset % sizeof(EMEventRecord) != 0) {
    return -1;  // not one of ours
  }
  const std::size_t slot = offset / sizeof(EMEventRecord);
  if (!m.held[slot]) return -1;  // never handed out, or given back already
  const std::uint64_t seq = m.released_total + 1;
  if (m.listener) {
    const std::shared_ptr<const host::events::ReleaseListener> listener = m.listener;
    lock.unlock();
    // The slot stays held while the listener looks at it, so no poster can reuse it.
    (*listener)(*record, seq);
    lock.lock();
    if (!m.held[slot]) return 0;  // the manager was reset meanwhile and took the slot back
  }
  m.held[slot] = false;
  m.free_slots[m.free_count++] = slot;
  m.released_total = seq;
  m.released_seen.store(seq, std::memory_order_release);
  // A poster blocked on a full pool is woken once half of it is free (or nothing is
  // queued), not for every record: one wake-up then refills many slots.
  const bool wake_poster = m.posters_asleep > 0 &&
                           (m.free_count >= host::events::kPoolSize / 2 || m.queue_count == 0);
  const bool wake_waiters = m.releases_awaited > 0;
  lock.unlock();
  if (wake_poster) m.freed.notify_one();
  if (wake_waiters) m.released.notify_all();
  return 0;
}
