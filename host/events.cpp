// The event manager: a FIFO of records drawn from a fixed pool, so that posting never
// allocates and a flood of events blocks its poster instead of growing memory.
#include "host/events.h"

#include <array>
#include <bitset>
#include <condition_variable>
#include <memory>
#include <cstring>
#include <mutex>
#include <utility>

#include "host/application.h"

namespace host::events {
namespace {

struct Manager {
  std::mutex mutex;
  std::condition_variable queued;    // a record was queued, or the queue was shut or interrupted
  std::condition_variable freed;     // a slot went back to the pool, or the queue was shut
  std::condition_variable released;  // a record was released, or the application ended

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

}  // namespace

bool post(std::uint16_t type, std::int32_t word8, std::int32_t word12) {
  Manager& m = manager();
  std::unique_lock<std::mutex> lock(m.mutex);
  m.freed.wait(lock, [&] { return m.shut || m.free_count > 0 || !application::running(); });
  if (m.shut || m.free_count == 0) return false;

  const std::size_t slot = m.free_slots[--m.free_count];
  EMEventRecord& record = m.pool[slot];
  std::memset(&record, 0, sizeof record);
  record.eventType = type;
  record.buttonState = word8;
  record.buttonId = word12;
  record.sequence = static_cast<std::uint32_t>(++m.posted);
  m.queue[(m.queue_head + m.queue_count) % kPoolSize] = slot;
  ++m.queue_count;
  lock.unlock();
  m.queued.notify_one();
  return true;
}

bool post_button(std::int32_t key, std::int32_t state) { return post(kEMEventButton, state, key); }

void shut() {
  Manager& m = manager();
  {
    std::lock_guard<std::mutex> lock(m.mutex);
    m.shut = true;
    m.drop_queued();
  }
  m.queued.notify_all();
  m.freed.notify_all();
  m.released.notify_all();
}

std::uint64_t released_count() {
  Manager& m = manager();
  std::lock_guard<std::mutex> lock(m.mutex);
  return m.released_total;
}

std::uint64_t posted_count() {
  Manager& m = manager();
  std::lock_guard<std::mutex> lock(m.mutex);
  return m.posted;
}

bool wait_released(std::uint64_t count) {
  Manager& m = manager();
  std::unique_lock<std::mutex> lock(m.mutex);
  m.released.wait(lock,
                  [&] { return m.released_total >= count || m.shut || !application::running(); });
  return m.released_total >= count;
}

bool wait_idle() {
  Manager& m = manager();
  std::unique_lock<std::mutex> lock(m.mutex);
  m.released.wait(
      lock, [&] { return m.released_total >= m.posted || m.shut || !application::running(); });
  return m.released_total >= m.posted;
}

void set_release_listener(ReleaseListener listener) {
  Manager& m = manager();
  std::lock_guard<std::mutex> lock(m.mutex);
  m.listener = listener ? std::make_shared<const ReleaseListener>(std::move(listener)) : nullptr;
}

bool is_registered(std::uint8_t app_id) {
  Manager& m = manager();
  std::lock_guard<std::mutex> lock(m.mutex);
  return m.registered.test(app_id);
}

void set_open_fails(bool fails) {
  Manager& m = manager();
  std::lock_guard<std::mutex> lock(m.mutex);
  m.open_fails = fails;
}

std::uint64_t get_calls() {
  Manager& m = manager();
  std::lock_guard<std::mutex> lock(m.mutex);
  return m.gets;
}

void interrupt_wait() {
  Manager& m = manager();
  {
    std::lock_guard<std::mutex> lock(m.mutex);
    m.interrupt = true;
  }
  m.queued.notify_all();
}

void on_application_end() {
  Manager& m = manager();
  {
    // Taking the lock orders this wake-up after any waiter's test of running().
    std::lock_guard<std::mutex> lock(m.mutex);
  }
  m.released.notify_all();
  m.freed.notify_all();
}

void reset() {
  Manager& m = manager();
  {
    std::lock_guard<std::mutex> lock(m.mutex);
    m.clear();
    m.registered.reset();
    m.open_fails = false;
    m.shut = false;
    m.interrupt = false;
    m.posted = 0;
    m.released_total = 0;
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
  std::lock_guard<std::mutex> lock(m.mutex);
  if (appId == 0 || m.open_fails) return -1;
  m.registered.set(appId);
  return 0;
}

extern "C" int EMGetEvent(uint8_t appId, EMEventRecord** record) {
  host::events::Manager& m = manager();
  std::unique_lock<std::mutex> lock(m.mutex);
  ++m.gets;
  if (record == nullptr || !m.registered.test(appId)) return -1;
  m.queued.wait(lock, [&] { return m.shut || m.interrupt || m.queue_count > 0; });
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
  std::unique_lock<std::mutex> lock(m.mutex);
  const auto first = reinterpret_cast<std::uintptr_t>(m.pool.data());
  const auto address = reinterpret_cast<std::uintptr_t>(record);
  const std::uintptr_t offset = address - first;
  if (address < first || offset >= sizeof m.pool || offset % sizeof(EMEventRecord) != 0) {
    return -1;  // not one of ours
  }
  const std::size_t slot = offset / sizeof(EMEventRecord);
  if (!m.held[slot]) return -1;  // never handed out, or given back already
  const std::uint64_t seq = m.released_total + 1;
  const std::shared_ptr<const host::events::ReleaseListener> listener = m.listener;
  lock.unlock();

  // The slot stays held while the listener looks at it, so no poster can reuse it.
  if (listener) (*listener)(*record, seq);

  lock.lock();
  if (!m.held[slot]) return 0;  // the manager was reset meanwhile and took the slot back
  m.held[slot] = false;
  m.free_slots[m.free_count++] = slot;
  m.released_total = seq;
  // A poster blocked on a full pool is woken once half of it is free (or nothing is
  // queued), not for every record: one wake-up then refills many slots.
  const bool wake_poster =
      m.free_count >= host::events::kPoolSize / 2 || m.queue_count == 0;
  lock.unlock();
  if (wake_poster) m.freed.notify_one();
  m.released.notify_all();
  return 0;
}
