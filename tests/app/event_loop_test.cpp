// The event loop and the dispatcher in the running application. This binary wraps
// sigpending (-Wl,--wrap=sigpending) so that a test can make it fail or report signals.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <ctime>

#include "tests/app/app_fixture.h"

namespace {

enum class Pending { Real, Fails, Alarm, OtherSignal };
std::atomic<Pending> pending_mode{Pending::Real};
std::atomic<int> sigpending_calls{0};

}  // namespace

extern "C" int __real_sigpending(sigset_t* set);
extern "C" int __wrap_sigpending(sigset_t* set) {
  ++sigpending_calls;
  switch (pending_mode.load()) {
    case Pending::Fails:
      // A set that claims an alarm: only the failed result may end the loop.
      sigfillset(set);
      errno = EFAULT;
      return -1;
    case Pending::Alarm:
      sigemptyset(set);
      sigaddset(set, SIGALRM);
      return 0;
    case Pending::OtherSignal:
      sigemptyset(set);
      sigaddset(set, SIGUSR1);
      return 0;
    case Pending::Real:
      break;
  }
  return __real_sigpending(set);
}

namespace {

using namespace test;

class EventLoopTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    pending_mode = Pending::Real;
    sigpending_calls = 0;
  }
  void TearDown() override {
    // A pending alarm would keep the loop waiting after the shut.
    pending_mode = Pending::Real;
    AppTest::TearDown();
  }
};

struct FailedWaitCase {
  Pending pending;
  bool waits_again;
};

class FailedWaitTest : public EventLoopTest,
                       public ::testing::WithParamInterface<FailedWaitCase> {};

TEST_P(FailedWaitTest, WaitsAgainOnlyWhenAnAlarmExplainsTheFailure) {
  const FailedWaitCase& c = GetParam();
  start();
  wait_for_event_loop();
  pending_mode = c.pending;
  host::events::interrupt_wait();
  if (c.waits_again) {
    EXPECT_EQ(tap(kRightKey), 1u);
    EXPECT_EQ(cursor_pos_x, 2);
    EXPECT_TRUE(host::application::running());
    EXPECT_EQ(sigpending_calls, 1);
    EXPECT_EQ(press(kExitKey), 0u);
    ASSERT_TRUE(wait_ended());
  } else {
    ASSERT_TRUE(wait_ended());
    EXPECT_EQ(doExit, 0);  // ended without the exit key
    EXPECT_EQ(sigpending_calls, 1);
    EXPECT_EQ(host::events::get_calls(), 2u);  // the ignored event, then the failed wait
  }
  // Either way the stop sequence ran.
  EXPECT_EQ(host::application::exit_status(), 0);
  EXPECT_EQ(host::application::exit_id(), host::application::kAppId);
}

INSTANTIATE_TEST_SUITE_P(PendingSignals, FailedWaitTest,
                         ::testing::Values(FailedWaitCase{Pending::Fails, false},
                                           FailedWaitCase{Pending::Real, false},
                                           FailedWaitCase{Pending::OtherSignal, false},
                                           FailedWaitCase{Pending::Alarm, true}));

TEST_F(EventLoopTest, ARealPendingAlarmMakesTheLoopWaitAgain) {
  // Blocked here, the alarm is blocked on the application's thread too, and stays pending.
  sigset_t alarm, previous;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &alarm, &previous), 0);
  start();
  wait_for_event_loop();
  ASSERT_EQ(kill(getpid(), SIGALRM), 0);
  host::events::interrupt_wait();
  EXPECT_EQ(tap(kDownKey), 1u);
  EXPECT_EQ(cursor_pos_y, 2);
  EXPECT_TRUE(host::application::running());
  EXPECT_EQ(sigpending_calls, 1);

  const timespec none = {0, 0};
  EXPECT_EQ(sigtimedwait(&alarm, nullptr, &none), SIGALRM);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  EXPECT_EQ(press(kExitKey), 0u);
  ASSERT_TRUE(wait_ended());
}

TEST_F(EventLoopTest, OnlyAPressedExitKeyEndsTheLoop) {
  start();
  wait_for_event_loop();
  ASSERT_EQ(press(kRightKey), 1u);
  const std::uint64_t updates = host::display::update_count();

  struct Event {
    std::uint16_t type;
    std::int32_t word8, word12;
  };
  // None of these draws or ends the loop; the exit key's code in an event that is not a
  // button event is no exit key.
  const Event ignored[] = {
      {kEMEventButton, 2, kExitKey},
      {kEMEventApplication, 1, kExitKey},
      {kEMEventApplication, -5, 123456},
      {0, 1, kExitKey},
      {1, 1, kExitKey},
      {3, 1, kExitKey},
      {5, 1, kExitKey},
      {0xFFFF, 1, kExitKey},
  };
  for (const Event& e : ignored) {
    EXPECT_EQ(send(e.type, e.word8, e.word12), 0u) << e.type << " " << e.word8;
    EXPECT_TRUE(host::application::running());
  }
  EXPECT_EQ(last_button, kRightKey);  // held through all of them
  EXPECT_EQ(release(kExitKey), 0u);   // any release lets go of the held key
  EXPECT_EQ(last_button, 0);
  EXPECT_TRUE(host::application::running());
  EXPECT_EQ(cursor_pos_x, 2);
  EXPECT_STREQ(calc_string, "");
  EXPECT_EQ(doExit, 0);
  EXPECT_EQ(host::display::update_count(), updates);

  EXPECT_EQ(press(kExitKey), 0u);
  ASSERT_TRUE(wait_ended());
  EXPECT_EQ(doExit, 1);
  EXPECT_EQ(host::events::released_count(), host::events::posted_count());
  EXPECT_EQ(host::events::get_calls(), host::events::posted_count());
}

TEST_F(EventLoopTest, EventsPostedDuringTheStartUpScreenAreHandledAfterIt) {
  ASSERT_TRUE(host::events::post_button(kRightKey, 1));
  ASSERT_TRUE(host::events::post_button(kExitKey, 1));
  start();
  ASSERT_TRUE(wait_ended());
  EXPECT_EQ(cursor_pos_x, 2);
  EXPECT_EQ(doExit, 1);
  EXPECT_EQ(host::events::released_count(), 2u);
}

}  // namespace
