/*
 * Runs nanosleep calls on the application thread, and once on the test's own thread, and compares
 * what they return with what host::clock reports. In virtual mode a pause returns at once, is
 * recorded, and moves now() forward by its length; in real mode it waits and can be interrupted.
 * Bodies passed to run() store their results in captured locals, which are read only after the
 * application thread has been joined. The clock's state outlives a single test, so the fixture
 * resets everything before and after each one.
 */
#include "host/clock.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <limits>
#include <vector>

#include "host/application.h"
#include "host/reset.h"
#include "tests/host/app_thread.h"

namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override { host::reset_all(); }
  void TearDown() override { host::reset_all(); }

  // Runs `body` as the application and waits for it to end.
  static void run(std::function<int()> body) {
    // An ASSERT that fails here leaves only run(), so the calling test still goes on to its own
    // expectations.
    ASSERT_EQ(test::start_app(std::move(body)), 0);
    ASSERT_TRUE(host::application::wait_ended(std::chrono::seconds(30)));
    // The join comes before the caller reads what the body wrote through its captured references.
    host::application::join();
  }
};

TEST_F(ClockTest, VirtualPausesReturnAtOnceAndAdvanceTheClock) {
  std::vector<int> results;
  run([&] {
    const timespec splash = {1, 300000000};
    const timespec refusal = {10, 0};
    const timespec none = {0, 0};
    for (const timespec* t : {&splash, &refusal, &none}) results.push_back(nanosleep(t, nullptr));
    return 0;
  });
  EXPECT_EQ(results, (std::vector<int>{0, 0, 0}));
  // Each request is recorded at its full length, the zero one included: 1 s + 300000000 ns is 1300
  // ms. The clock then stands at 1300 + 10000 + 0 = 11300 ms, and 700 ms more makes 12 s.
  EXPECT_EQ(host::clock::requested_pauses(), (std::vector<nanoseconds>{1300ms, 10s, 0ns}));
  EXPECT_EQ(host::clock::now(), 11300ms);
  host::clock::advance(700ms);
  EXPECT_EQ(host::clock::now(), 12s);
}

TEST_F(ClockTest, AnEndlessPauseIsCappedInsteadOfOverflowing) {
  int result = -1;
  run([&] {
    // So many seconds do not fit in a 64-bit count of nanoseconds, which ends near 292 years. The
    // test fixes no exact cap, only that it lies above 99 years and that the clock moves by the
    // capped length.
    const timespec endless = {std::numeric_limits<time_t>::max(), 999999999};
    result = nanosleep(&endless, nullptr);
    return 0;
  });
  EXPECT_EQ(result, 0);
  ASSERT_EQ(host::clock::requested_pauses().size(), 1u);
  EXPECT_GT(host::clock::requested_pauses()[0], std::chrono::hours(24 * 365 * 99));
  EXPECT_EQ(host::clock::now(), host::clock::requested_pauses()[0]);
}

TEST_F(ClockTest, RefusesInvalidRequestsLikeNanosleep) {
  struct Case {
    timespec request;
    const timespec* pointer;
    int expected_errno;
  };
  std::vector<Case> cases = {{{0, 1000000000}, nullptr, EINVAL},
                             {{0, -1}, nullptr, EINVAL},
                             {{-1, 0}, nullptr, EINVAL},
                             {{0, 0}, nullptr, EFAULT}};
  // The pointers are set once the vector is complete, since they point into its own elements; the
  // fourth stays null for the EFAULT case.
  for (std::size_t i = 0; i < 3; ++i) cases[i].pointer = &cases[i].request;
  std::vector<std::pair<int, int>> outcomes;
  run([&] {
    for (const Case& c : cases) {
      // errno belongs to the calling thread, so it is cleared and read here in the body, not after
      // the join.
      errno = 0;
      const int result = nanosleep(c.pointer, nullptr);
      outcomes.emplace_back(result, errno);
    }
    return 0;
  });
  ASSERT_EQ(outcomes.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(outcomes[i].first, -1) << i;
    EXPECT_EQ(outcomes[i].second, cases[i].expected_errno) << i;
  }
  EXPECT_TRUE(host::clock::requested_pauses().empty());
  EXPECT_EQ(host::clock::now(), 0ns);
}

TEST_F(ClockTest, InterruptEndsARealPauseAndLaterOnes) {
  host::clock::set_mode(host::clock::Mode::Real);
  int first = 0, first_errno = 0, later = 0;
  timespec remaining = {0, 0};
  // run() would wait for the application to end, but here the interrupt has to come from this
  // thread while the application may be sleeping. Either order passes, because an interrupt stays
  // in force for pauses that begin after it.
  ASSERT_EQ(test::start_app([&] {
              const timespec hour = {3600, 0};
              first = nanosleep(&hour, &remaining);
              first_errno = errno;
              later = nanosleep(&hour, nullptr);
              return 0;
            }),
            0);
  host::clock::interrupt();
  ASSERT_TRUE(host::application::wait_ended(std::chrono::seconds(30)));
  host::application::join();
  EXPECT_EQ(first, -1);
  EXPECT_EQ(first_errno, EINTR);
  EXPECT_LE(remaining.tv_sec, 3600);
  EXPECT_GT(remaining.tv_sec, 0);  // what was left is reported
  EXPECT_EQ(later, -1);
  // Both pauses are recorded as the full hour asked for, although neither lasted that long.
  EXPECT_EQ(host::clock::requested_pauses(), (std::vector<nanoseconds>{1h, 1h}));
}

TEST_F(ClockTest, AShortRealPauseCompletes) {
  host::clock::set_mode(host::clock::Mode::Real);
  int result = -1;
  run([&] {
    const timespec short_pause = {0, 2000000};
    result = nanosleep(&short_pause, nullptr);
    return 0;
  });
  EXPECT_EQ(result, 0);
  EXPECT_GE(host::clock::now(), 2ms);
}

TEST_F(ClockTest, OtherThreadsSleepForRealAndAreNotRecorded) {
  const timespec short_pause = {0, 1000000};
  EXPECT_EQ(nanosleep(&short_pause, nullptr), 0);
  EXPECT_TRUE(host::clock::requested_pauses().empty());
  EXPECT_EQ(host::clock::now(), 0ns);
}

TEST_F(ClockTest, ResetGoesBackToAVirtualClockAtZero) {
  host::clock::set_mode(host::clock::Mode::Real);
  // Leaves an interrupt in force, so that the pause below succeeds only if reset() clears it along
  // with the mode.
  host::clock::interrupt();
  host::clock::reset();
  EXPECT_EQ(host::clock::mode(), host::clock::Mode::Virtual);
  EXPECT_EQ(host::clock::now(), 0ns);
  int result = -1;
  run([&] {
    const timespec tenth = {0, 100000000};
    result = nanosleep(&tenth, nullptr);
    return 0;
  });
  EXPECT_EQ(result, 0);  // no longer interrupted
  EXPECT_EQ(host::clock::now(), 100ms);
}

}  // namespace
