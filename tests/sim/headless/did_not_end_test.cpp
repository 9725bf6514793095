// A headless run whose application does not end at the exit key: one line, exit status 3.
// This binary links with -Wl,--wrap=AMCreateApplication, so that the run's start creates
// an application that ignores the exit key and never returns.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "host/application.h"
#include "platform/am.h"
#include "platform/em.h"
#include "sim/headless/headless.h"

extern "C" int __real_AMCreateApplication(const char* name, uint8_t* appId,
                                          AMMainFunction mainFunction, int32_t reserved1,
                                          int32_t reserved2, int32_t stackSize);

namespace {

// Takes and gives back every record, the exit key's too, until the queue is shut; then
// waits for what never comes. The process ends around it.
int deaf_main() {
  const std::uint8_t id = host::application::kAppId;
  EMOpen(id, 0);
  EMEventRecord* record = nullptr;
  while (EMGetEvent(id, &record) == 0) EMReleaseEventRecord(record);
  static std::mutex mutex;
  static std::condition_variable never;
  std::unique_lock<std::mutex> lock(mutex);
  never.wait(lock, [] { return false; });
  return 0;
}

}  // namespace

extern "C" int __wrap_AMCreateApplication(const char* name, uint8_t* appId,
                                          AMMainFunction, int32_t reserved1,
                                          int32_t reserved2, int32_t stackSize) {
  return __real_AMCreateApplication(name, appId, deaf_main, reserved1, reserved2, stackSize);
}

namespace {

TEST(DidNotEnd, AHeadlessRunWhoseApplicationDoesNotEndSaysSoAndExitsThree) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  sim::RunOptions run;
  EXPECT_EXIT(sim::run_headless(sim::Mode::Idle, {}, run), ::testing::ExitedWithCode(3),
              "the application did not end");
}

}  // namespace
