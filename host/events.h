// Host side of the event manager: a bounded FIFO of event records fed by the simulator
// and the tests, drained by the application's thread through EMGetEvent.
#pragma once
#include <cstdint>
#include <functional>

#include "platform/em.h"

namespace host::events {

constexpr std::size_t kPoolSize = 64;  // records that can be queued or held at once

// Queues one event record; blocks while every record of the pool is in use.
// Returns false once the queue has been shut, or when the pool is full and no
// application is running to free a record.
bool post(std::uint16_t type, std::int32_t word8, std::int32_t word12);
bool post_button(std::int32_t key, std::int32_t state);

// From now on EMGetEvent fails (also for a waiting caller); queued records are dropped.
void shut();

// Records released by the application since the last reset.
std::uint64_t released_count();
std::uint64_t posted_count();
// Blocks until `count` records have been released, or the application has ended or the
// queue was shut first (then returns false).
bool wait_released(std::uint64_t count);
// Blocks until every record posted so far has been released, or the application ended
// or the queue was shut first (then returns false).
bool wait_idle();

// Called on the application's thread as each record is released, before its slot is
// reused; `seq` counts releases from 1. One listener; an empty function removes it.
using ReleaseListener = std::function<void(const EMEventRecord& record, std::uint64_t seq)>;
void set_release_listener(ReleaseListener listener);

// Identifiers registered through EMOpen; `EMOpen` refuses 0.
bool is_registered(std::uint8_t app_id);
// Makes EMOpen fail, for tests.
void set_open_fails(bool fails);

// Calls of EMGetEvent since the last reset, failed ones included.
std::uint64_t get_calls();
// Makes the EMGetEvent in progress, or else the next one, fail once, as a signal
// arriving during the wait would.
void interrupt_wait();

// Called by the application manager when the main function has returned: wakes
// whoever waits for releases or for a free record.
void on_application_end();

// Empties the queue, forgets registrations and counts, reopens after shut.
void reset();

}  // namespace host::events
