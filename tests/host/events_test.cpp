/*
 * Exercises a process-wide event queue that hands records from a fixed pool to an application
 * thread, with most tests posting from their own thread. A typical test queues events, starts a
 * lambda as the application, calls finish() and only then reads the locals the lambda wrote by
 * reference, so the join is what orders those accesses. Tests that need a certain interleaving
 * hold one side on a promise, and those about blocked calls give the other thread real time to
 * fall asleep. Pool accounting is checked from outside: after a reset or a refused release,
 * exactly kPoolSize posts must succeed and one more must fail.
 */
#include "host/events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <future>
#include <thread>
#include <vector>

#include "host/application.h"
#include "host/reset.h"
#include "platform/em.h"
#include "tests/host/app_thread.h"

namespace {

using host::application::kAppId;

// A copy of a record's contents, needed because the record itself goes back to the pool on
// release. word8 takes buttonState and word12 takes buttonId, so post(4, -7, 99) as the first
// event compares equal to {4, -7, 99, 1}.
struct Seen {
  uint16_t type;
  int32_t word8, word12;
  uint32_t sequence;
  bool operator==(const Seen& o) const {
    return type == o.type && word8 == o.word8 && word12 == o.word12 && sequence == o.sequence;
  }
};

class EventsTest : public ::testing::Test {
 protected:
  // The queue, the counters and the registrations outlive a test, so they are reset on both sides:
  // before, in case something else left state behind, and after, for whatever runs next.
  void SetUp() override { host::reset_all(); }
  void TearDown() override { host::reset_all(); }

  // Ends the test's application and waits for its thread.
  static void finish() {
    // On a timeout the assertion returns from finish() alone: join() is not reached for an
    // application that is still running, and the calling test carries on with its next line.
    ASSERT_TRUE(host::application::wait_ended(std::chrono::seconds(10)));
    host::application::join();
  }
};

// Takes `count` events in order, copying what each record says, and gives them back.
int take(int count, std::vector<Seen>* seen) {
  // Failure codes differ, 1 for the registration and 2 for a get, and the callers return them from
  // the application, so an exit status of 0 means that all `count` events arrived.
  if (EMOpen(kAppId, 0) != 0) return 1;
  for (int i = 0; i < count; ++i) {
    EMEventRecord* record = nullptr;
    if (EMGetEvent(kAppId, &record) != 0) return 2;
    // The fields are copied before the release, since afterwards the slot may be filled again by a
    // later post.
    seen->push_back({record->eventType, record->buttonState, record->buttonId, record->sequence});
    EMReleaseEventRecord(record);
  }
  return 0;
}

TEST_F(EventsTest, HandsOutRecordsInPostingOrder) {
  ASSERT_TRUE(host::events::post(4, -7, 99));
  // The arguments arrive swapped relative to post(): button 20 with state 1 is read back as type
  // 2, word8 1, word12 20.
  ASSERT_TRUE(host::events::post_button(20, 1));
  ASSERT_TRUE(host::events::post(0, 0, 0));
  std::vector<Seen> seen;
  ASSERT_EQ(test::start_app([&] { return take(3, &seen); }), 0);
  finish();
  EXPECT_EQ(host::application::exit_status(), 0);
  // Sequence numbers start at 1 after a reset and follow the order of posting, whichever of the
  // two post functions was used.
  EXPECT_EQ(seen, (std::vector<Seen>{{4, -7, 99, 1}, {2, 1, 20, 2}, {0, 0, 0, 3}}));
  EXPECT_EQ(host::events::released_count(), 3u);
  EXPECT_EQ(host::events::posted_count(), 3u);
}

TEST_F(EventsTest, RefusesIdentifierZeroAndUnregisteredIdentifiers) {
  // A record is queued on purpose: the get below then fails because kAppId never registered, and
  // not for want of an event.
  ASSERT_TRUE(host::events::post_button(11, 1));
  int open_zero = 0, get_unregistered = 0;
  EMEventRecord* record = nullptr;
  ASSERT_EQ(test::start_app([&] {
              open_zero = EMOpen(0, 0);
              get_unregistered = EMGetEvent(kAppId, &record);
              return 0;
            }),
            0);
  finish();
  EXPECT_NE(open_zero, 0);
  EXPECT_FALSE(host::events::is_registered(0));
  EXPECT_NE(get_unregistered, 0);
  EXPECT_EQ(record, nullptr);
  // A refused get still counts as a call.
  EXPECT_EQ(host::events::get_calls(), 1u);
}

TEST_F(EventsTest, EveryNonZeroIdentifierCanRegister) {
  // Covers both ends of the non-zero uint8_t range. int{id} makes a failure print a number, where
  // a uint8_t would be streamed as a character.
  for (uint8_t id : {1, 7, 254, 255}) {
    EXPECT_EQ(EMOpen(id, 0), 0) << int{id};
    EXPECT_TRUE(host::events::is_registered(id)) << int{id};
  }
  // An identifier that nobody opened stays unregistered, so the checks in the loop cannot pass
  // merely because is_registered() says yes to everything.
  EXPECT_FALSE(host::events::is_registered(2));
}

TEST_F(EventsTest, OpenFailsOnDemand) {
  host::events::set_open_fails(true);
  EXPECT_NE(EMOpen(kAppId, 0), 0);
  // A failed open must leave no registration behind; once the switch is off, the same identifier
  // can still be opened.
  EXPECT_FALSE(host::events::is_registered(kAppId));
  host::events::set_open_fails(false);
  EXPECT_EQ(EMOpen(kAppId, 0), 0);
  EXPECT_TRUE(host::events::is_registered(kAppId));
}

TEST_F(EventsTest, ShutWakesAWaitingApplicationAndRefusesPosts) {
  std::promise<void> waiting;
  int result = 0;
  EMEventRecord* record = nullptr;
  ASSERT_EQ(test::start_app([&] {
              EMOpen(kAppId, 0);
              // Signalled just before the get, so the shut may come shortly before the wait or
              // during it. Both orders must end in a failure with `record` left null.
              waiting.set_value();
              result = EMGetEvent(kAppId, &record);
              return 0;
            }),
            0);
  waiting.get_future().wait();
  host::events::shut();
  finish();
  EXPECT_NE(result, 0);
  EXPECT_EQ(record, nullptr);
  // The queue stays shut after the application is gone, and only the reset below makes it take
  // posts again.
  EXPECT_FALSE(host::events::post_button(11, 1));

  host::events::reset();
  EXPECT_TRUE(host::events::post_button(11, 1));
}

TEST_F(EventsTest, ShutDropsWhatIsQueuedAndResetGivesTheWholePoolBack) {
  // These three records are never taken. If the shut or the reset lost their slots, the loop below
  // would fail three posts short of kPoolSize.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(host::events::post_button(20, 1));
  host::events::shut();
  EXPECT_FALSE(host::events::post_button(20, 1));
  host::events::reset();
  for (std::size_t i = 0; i < host::events::kPoolSize; ++i) {
    ASSERT_TRUE(host::events::post_button(20, 1)) << i;
  }
  // One post beyond the pool fails, so the reset did not add slots either. No application runs
  // here, hence the post returns instead of blocking.
  EXPECT_FALSE(host::events::post_button(20, 1));
}

// Real time for another thread to block (the host's pauses are virtual).
void let_it_block() { std::promise<void>().get_future().wait_for(std::chrono::milliseconds(200)); }

// A poster blocked on a full pool and a waiter for releases while the application takes
// nothing: a shut, or the application's end, refuses both at once.
TEST_F(EventsTest, ShutOrTheApplicationsEndWakesABlockedPosterAndWaiter) {
  for (const bool by_shut : {true, false}) {
    SCOPED_TRACE(by_shut ? "shut" : "the application's end");
    // SetUp() runs once for both passes, so the second pass has to clear the first one's shut
    // itself.
    host::reset_all();
    std::promise<void> finish_app;
    std::shared_future<void> may_end = finish_app.get_future().share();
    ASSERT_EQ(test::start_app([&] {
                EMOpen(kAppId, 0);
                // The application registers but takes nothing, which keeps every slot in use and
                // leaves the poster and the waiter with nothing to wake them except the event
                // under test.
                may_end.wait();
                return 0;
              }),
              0);
    for (std::size_t i = 0; i < host::events::kPoolSize; ++i) {
      ASSERT_TRUE(host::events::post_button(20, 1));
    }
    // Runs on its own thread because the pool is full by now and this post is expected to sleep.
    std::future<bool> posted = std::async(std::launch::async, [] {
      return host::events::post_button(21, 1);
    });
    std::future<bool> idle = std::async(std::launch::async, [] { return host::events::wait_idle(); });
    let_it_block();
    if (by_shut) {
      host::events::shut();
    } else {
      finish_app.set_value();
    }
    // The result is kept in a flag instead of being asserted at once: a future from std::async
    // joins its thread when destroyed, so leaving here with a sleeper would hang the test.
    const bool woken = posted.wait_for(std::chrono::seconds(10)) == std::future_status::ready &&
                       idle.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(woken) << "the poster or the waiter slept on";
    // In the shut pass the application is still waiting on may_end and must be let go before
    // finish(). In the other pass the promise is already set, and setting it twice would throw.
    if (by_shut) finish_app.set_value();
    finish();
    host::events::shut();  // frees a poster still asleep, so that the futures end
    EXPECT_FALSE(posted.get());
    EXPECT_FALSE(idle.get());
  }
}

TEST_F(EventsTest, AnInterruptWakesAWaitThatSleeps) {
  int result = 0;
  ASSERT_EQ(test::start_app([&] {
              EMOpen(kAppId, 0);
              EMEventRecord* record = nullptr;
              result = EMGetEvent(kAppId, &record);
              return 0;
            }),
            0);
  let_it_block();
  // Nothing is ever posted, so the interrupt is the only thing that can end the wait before the
  // shut below.
  host::events::interrupt_wait();
  EXPECT_TRUE(host::application::wait_ended(std::chrono::seconds(10))) << "the wait slept on";
  // Frees the application if the interrupt failed to wake it, so that finish() can still join. It
  // comes after the check, which would otherwise prove nothing about the interrupt.
  host::events::shut();
  finish();
  EXPECT_NE(result, 0);
}

// wait_released(n) returns once n records are back, however many more are posted.
TEST_F(EventsTest, WaitReleasedReturnsAtItsCountWhileLaterRecordsAreHeld) {
  std::promise<void> checked;
  std::shared_future<void> may_release = checked.get_future().share();
  ASSERT_TRUE(host::events::post_button(18, 1));
  ASSERT_TRUE(host::events::post_button(19, 1));
  ASSERT_EQ(test::start_app([&] {
              EMOpen(kAppId, 0);
              EMEventRecord* record = nullptr;
              if (EMGetEvent(kAppId, &record) != 0) return 1;
              EMReleaseEventRecord(record);
              if (EMGetEvent(kAppId, &record) != 0) return 2;
              // The second record is held here until the test has seen wait_released(1) return, so
              // the count stays at 1 out of 2 posted during the check.
              may_release.wait();
              EMReleaseEventRecord(record);
              return 0;
            }),
            0);
  std::future<bool> first = std::async(std::launch::async, [] {
    return host::events::wait_released(1);
  });
  const bool returned = first.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  EXPECT_TRUE(returned) << "wait_released(1) waited for the held record too";
  // Must come before finish(), because the application cannot end while it waits for this promise.
  checked.set_value();
  finish();
  EXPECT_TRUE(first.get());
  EXPECT_EQ(host::application::exit_status(), 0);
}

TEST_F(EventsTest, AnInterruptedWaitFailsOnceAndTheNextOneGetsTheRecord) {
  // The interrupt is made before anyone waits and has to be remembered: the first get fails
  // although a record is queued by then.
  host::events::interrupt_wait();
  ASSERT_TRUE(host::events::post_button(8, 1));
  int first = 0, second = 0;
  EMEventRecord* record = nullptr;
  int32_t key = 0;
  ASSERT_EQ(test::start_app([&] {
              EMOpen(kAppId, 0);
              first = EMGetEvent(kAppId, &record);
              // A first get that succeeded would have taken the only record, and the second would
              // then wait for one that never comes.
              if (first == 0) return 1;
              second = EMGetEvent(kAppId, &record);
              key = record->buttonId;
              EMReleaseEventRecord(record);
              return 0;
            }),
            0);
  finish();
  EXPECT_NE(first, 0);
  EXPECT_EQ(second, 0);
  // Reading button 8 on the second try shows that the failed get left the record in the queue.
  EXPECT_EQ(key, 8);
}

TEST_F(EventsTest, PostBlocksWhileEveryRecordIsInUse) {
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  std::vector<Seen> seen;
  // One event more than the pool holds, so the last post cannot succeed until a slot has been used
  // a second time.
  const int total = static_cast<int>(host::events::kPoolSize) + 1;
  ASSERT_EQ(test::start_app([&] {
              // The application takes nothing until the gate opens, so the loop below fills the
              // pool with no release in between.
              opened.wait();
              return take(total, &seen);
            }),
            0);
  for (std::size_t i = 0; i < host::events::kPoolSize; ++i) {
    ASSERT_TRUE(host::events::post(1, static_cast<int32_t>(i), 0));
  }
  std::uint64_t released_when_posted = 0;
  std::thread poster([&] {
    EXPECT_TRUE(host::events::post(1, total - 1, 0));
    // Read straight after the post returns. The application may have released more records by
    // then, so the check below asks for at least one and not for exactly one.
    released_when_posted = host::events::released_count();
  });
  gate.set_value();
  poster.join();
  finish();
  // The last post could only find a record after the application gave one back.
  EXPECT_GE(released_when_posted, 1u);
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(total));
  // word8 carries the posting index, so this also shows that the event that had to wait for a slot
  // came out last.
  for (int i = 0; i < total; ++i) EXPECT_EQ(seen[i].word8, i);
}

// With the whole pool held and nothing queued, no later release is sure to come: the
// first one must wake a poster blocked on the full pool.
TEST_F(EventsTest, AReleaseWithNothingQueuedWakesABlockedPoster) {
  std::promise<void> all_held, poster_done;
  std::shared_future<void> posted = poster_done.get_future().share();
  bool woken_by_one = false;
  ASSERT_EQ(test::start_app([&] {
              EMOpen(kAppId, 0);
              std::vector<EMEventRecord*> held(host::events::kPoolSize);
              for (EMEventRecord*& record : held) {
                if (EMGetEvent(kAppId, &record) != 0) return 1;
              }
              all_held.set_value();
              // Real time for the poster to block (the host's pauses are virtual).
              std::promise<void>().get_future().wait_for(std::chrono::milliseconds(200));
              EMReleaseEventRecord(held[0]);
              // The other records stay held until this wait is over, so a poster that gets through
              // can only have used the slot of held[0].
              woken_by_one = posted.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
              for (std::size_t i = 1; i < held.size(); ++i) EMReleaseEventRecord(held[i]);
              return 0;
            }),
            0);
  for (std::size_t i = 0; i < host::events::kPoolSize; ++i) {
    ASSERT_TRUE(host::events::post_button(20, 1));
  }
  // Once every record is held the queue is empty, and the poster started below meets a full pool
  // with nothing left to take.
  all_held.get_future().wait();
  std::thread poster([&] {
    EXPECT_TRUE(host::events::post_button(21, 1));
    poster_done.set_value();
  });
  poster.join();
  finish();
  EXPECT_EQ(host::application::exit_status(), 0);
  EXPECT_TRUE(woken_by_one) << "the poster slept on after the release";
}

// A reset takes back the records the application still holds: a late release of one is
// refused, so no slot goes back to the pool twice.
TEST_F(EventsTest, ARecordHeldAcrossAResetIsRefusedWhenReleased) {
  std::promise<void> holding, was_reset;
  std::shared_future<void> reset_done = was_reset.get_future().share();
  int late = 0, fresh = 0;
  ASSERT_TRUE(host::events::post_button(11, 1));
  // Two records are held across the reset, so at least one of them is not the slot that the later
  // post reuses.
  ASSERT_TRUE(host::events::post_button(20, 1));
  ASSERT_EQ(test::start_app([&] {
              EMOpen(kAppId, 0);
              EMEventRecord* first = nullptr;
              EMEventRecord* second = nullptr;
              if (EMGetEvent(kAppId, &first) != 0 || EMGetEvent(kAppId, &second) != 0) return 1;
              holding.set_value();
              reset_done.wait();
              EMOpen(kAppId, 0);
              EMEventRecord* again = nullptr;
              if (EMGetEvent(kAppId, &again) != 0) return 2;
              fresh = EMReleaseEventRecord(again);
              // The pool may give the new event the slot of either held record. Picking the other
              // one makes sure the refusal concerns a record from before the reset, not a second
              // release of `again`.
              late = EMReleaseEventRecord(again == first ? second : first);
              return 0;
            }),
            0);
  holding.get_future().wait();
  host::events::reset();
  ASSERT_TRUE(host::events::post_button(8, 1));
  was_reset.set_value();
  finish();
  EXPECT_EQ(host::application::exit_status(), 0);
  EXPECT_EQ(fresh, 0);
  EXPECT_NE(late, 0);
  // Only the release of `again` counts; the refused one leaves the counter alone.
  EXPECT_EQ(host::events::released_count(), 1u);
  for (std::size_t i = 0; i < host::events::kPoolSize; ++i) {
    ASSERT_TRUE(host::events::post_button(20, 1)) << i;
  }
  // If the late release had put its slot back a second time, this post would find a free record.
  EXPECT_FALSE(host::events::post_button(20, 1));
}

TEST_F(EventsTest, PostGivesUpWhenThePoolIsFullAndNoApplicationRuns) {
  for (std::size_t i = 0; i < host::events::kPoolSize; ++i) {
    ASSERT_TRUE(host::events::post_button(20, 1));
  }
  EXPECT_FALSE(host::events::post_button(20, 1));
  // The post that gave up is not counted.
  EXPECT_EQ(host::events::posted_count(), host::events::kPoolSize);
}

TEST_F(EventsTest, ReleaseListenerRunsOnTheApplicationThreadBeforeTheCountMoves) {
  struct Call {
    int32_t key;
    std::uint64_t seq;
    std::uint64_t released_before;
    bool on_app_thread;
  };
  std::vector<Call> calls;  // written on the application's thread only
  host::events::set_release_listener([&](const EMEventRecord& record, std::uint64_t seq) {
    // released_count() is sampled inside the listener: for the first record, sequence 1, it must
    // still be 0, and for the third, sequence 3, it must be 2.
    calls.push_back({record.buttonId, seq, host::events::released_count(),
                     host::application::on_application_thread()});
  });
  for (int32_t key : {18, 19, 20}) ASSERT_TRUE(host::events::post_button(key, 1));
  std::vector<Seen> seen;
  ASSERT_EQ(test::start_app([&] { return take(3, &seen); }), 0);
  EXPECT_TRUE(host::events::wait_released(3));
  finish();
  ASSERT_EQ(calls.size(), 3u);
  // Button 18 + i goes with sequence i + 1 because releases follow the posting order. `calls` may
  // be read here since finish() has joined the thread that wrote it.
  for (std::uint64_t i = 0; i < 3; ++i) {
    EXPECT_EQ(calls[i].key, static_cast<int32_t>(18 + i));
    EXPECT_EQ(calls[i].seq, i + 1);
    EXPECT_EQ(calls[i].released_before, i);
    EXPECT_TRUE(calls[i].on_app_thread);
  }
}

TEST_F(EventsTest, ReleaseRefusesRecordsItDidNotHandOut) {
  ASSERT_TRUE(host::events::post_button(11, 1));
  int first = 0, again = 0, foreign = 0;
  ASSERT_EQ(test::start_app([&] {
              EMOpen(kAppId, 0);
              EMEventRecord* record = nullptr;
              if (EMGetEvent(kAppId, &record) != 0) return 1;
              first = EMReleaseEventRecord(record);
              again = EMReleaseEventRecord(record);
              // A well-formed record outside the pool, to show that the release checks where a
              // record lives and not merely what it contains.
              EMEventRecord mine{};
              foreign = EMReleaseEventRecord(&mine);
              return 0;
            }),
            0);
  finish();
  EXPECT_EQ(first, 0);
  EXPECT_NE(again, 0);
  EXPECT_NE(foreign, 0);
  EXPECT_EQ(host::events::released_count(), 1u);
  // The slot went back once: the whole pool can still be filled, and no more.
  for (std::size_t i = 0; i < host::events::kPoolSize; ++i) {
    ASSERT_TRUE(host::events::post_button(20, 1)) << i;
  }
  EXPECT_FALSE(host::events::post_button(20, 1));
}

// Addresses just before the pool, just past it and between two records are no records.
TEST_F(EventsTest, ReleaseRefusesAddressesAroundThePool) {
  for (std::size_t i = 0; i < host::events::kPoolSize; ++i) {
    ASSERT_TRUE(host::events::post_button(20, 1));
  }
  std::vector<int> refused, accepted;
  ASSERT_EQ(test::start_app([&] {
              EMOpen(kAppId, 0);
              std::vector<EMEventRecord*> held(host::events::kPoolSize);
              for (EMEventRecord*& record : held) {
                if (EMGetEvent(kAppId, &record) != 0) return 1;
              }
              // Every record of the pool is held, so the lowest and highest addresses are those of
              // the pool's first and last slots.
              const auto [low, high] = std::minmax_element(held.begin(), held.end());
              const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(*low);
              const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(*high);
              // The addresses are computed as integers, since pointer arithmetic past the ends of
              // the pool would be undefined. first + 1 lies inside a held slot, so a check of the
              // range alone would let it through.
              for (std::uintptr_t address : {first - sizeof(EMEventRecord),
                                             last + sizeof(EMEventRecord), first + 1}) {
                refused.push_back(EMReleaseEventRecord(reinterpret_cast<EMEventRecord*>(address)));
              }
              // Released after the refusals, which shows that none of the three bad addresses
              // freed a real slot.
              for (EMEventRecord* record : held) accepted.push_back(EMReleaseEventRecord(record));
              return 0;
            }),
            0);
  finish();
  EXPECT_EQ(host::application::exit_status(), 0);
  ASSERT_EQ(refused.size(), 3u);
  for (int result : refused) EXPECT_NE(result, 0);
  EXPECT_EQ(accepted, std::vector<int>(host::events::kPoolSize, 0));
  EXPECT_EQ(host::events::released_count(), host::events::kPoolSize);
}

TEST_F(EventsTest, WaitsReturnOnceTheApplicationHasEnded) {
  ASSERT_TRUE(host::events::post_button(11, 1));
  ASSERT_EQ(test::start_app([] { return 0; }), 0);
  // The record is never taken, so neither wait can be satisfied. Both must report false once the
  // application has ended instead of sleeping on.
  EXPECT_FALSE(host::events::wait_released(1));
  EXPECT_FALSE(host::events::wait_idle());
  finish();
}

}  // namespace
