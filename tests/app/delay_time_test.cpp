/*
 * Checks the result, errno and clock pauses of DelayTime over a table of lengths. An application
 * created for the test runs the whole table on its own thread and stores what it saw in globals,
 * which the test compares after joining that thread.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include "app/app.h"
#include "host/application.h"
#include "host/clock.h"
#include "host/reset.h"
#include "platform/am.h"

namespace {

using namespace std::chrono_literals;

struct DelayCase {
  int tenths;
  int result;
  std::vector<std::chrono::nanoseconds> requested;  // what reached the clock
};

// A tenth is 100 ms, so 13 asks for 1300 ms. Zero still reaches the clock, as a pause of 0 ns.
const DelayCase kCases[] = {
    {13, 0, {1300ms}},
    {100, 0, {10s}},
    {0, 0, {0ns}},
    {9, 0, {900ms}},
    {21, 0, {2100ms}},
    // A negative length is no valid pause: nanosleep refuses it and nothing is slept.
    {-5, -1, {}},
    {-15, -1, {}},
};

std::vector<int> results;  // DelayTime's results, written on the application's thread
std::vector<int> errnos;

int delay_every_case() {
  for (const DelayCase& c : kCases) {
    // Cleared so that a value left by an earlier case can't pass for this one's.
    errno = 0;
    results.push_back(DelayTime(c.tenths));
    errnos.push_back(errno);
  }
  return 0;
}

TEST(DelayTime, PausesInTenthsThroughOneNanosleep) {
  host::reset_all();
  ASSERT_EQ(AMCreateApplication("delays", nullptr, delay_every_case, 0, 0, 0x4000), 0);
  ASSERT_TRUE(host::application::wait_ended(std::chrono::seconds(30)));
  // The vectors have no lock; they are read only once the writing thread has been joined.
  host::application::join();

  std::vector<std::chrono::nanoseconds> expected_pauses;
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    EXPECT_EQ(results[i], kCases[i].result) << kCases[i].tenths;
    if (kCases[i].result != 0) {
      EXPECT_EQ(errnos[i], EINVAL) << kCases[i].tenths;
    }
    // Refused cases add nothing here, so a pause they let through would make the lists differ.
    expected_pauses.insert(expected_pauses.end(), kCases[i].requested.begin(),
                           kCases[i].requested.end());
  }
  EXPECT_EQ(host::clock::requested_pauses(), expected_pauses);
  // The sum of the accepted cases: 1.3 + 10 + 0 + 0.9 + 2.1 seconds.
  EXPECT_EQ(host::clock::now(), 14300ms);  // virtual: no wall-clock time spent
  host::reset_all();
}

}  // namespace
