/*
 * Starts small main functions through AMCreateApplication and checks what the host records about
 * them, such as the name, the exit status and whether one is running. Some bodies write to locals
 * of the test by reference from the application's thread, so the test ends the application, by
 * wait_ended and join or by reset, before it reads them. One application may run at a time, and
 * both SetUp and TearDown reset the host.
 */
#include "host/application.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "host/clock.h"
#include "host/events.h"
#include "host/notify.h"
#include "host/reset.h"
#include "platform/am.h"
#include "platform/em.h"
#include "tests/host/app_thread.h"

namespace {

using host::application::kAppId;

class ApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override { host::reset_all(); }
  void TearDown() override {
    // Comes first because the listener refers to locals of the finished test body, and the reset
    // could still report a change.
    host::set_change_listener(nullptr);
    host::reset_all();
  }
};

TEST_F(ApplicationTest, RunsTheMainFunctionOnAThreadOfItsOwnAndRecordsItsEnd) {
  std::thread::id main_thread;
  bool main_on_app_thread = false;
  int self_result = -1;
  uint8_t self_id = 0;
  int changes = 0;
  std::promise<void> go;
  std::shared_future<void> started = go.get_future().share();
  host::set_change_listener([&] { ++changes; });
  ASSERT_EQ(test::start_app([&] {
              // Holds the body until the test has seen running() true; otherwise it could end
              // before that check.
              started.wait();
              main_thread = std::this_thread::get_id();
              main_on_app_thread = host::application::on_application_thread();
              AMAppInit(3);
              self_result = AMGetSelfAppID(&self_id);
              AMAppExit(self_id);
              return 42;
            }),
            0);
  EXPECT_TRUE(host::application::running());
  EXPECT_FALSE(host::application::ended());
  go.set_value();
  ASSERT_TRUE(host::application::wait_ended(std::chrono::seconds(10)));
  host::application::join();

  EXPECT_FALSE(host::application::running());
  EXPECT_NE(main_thread, std::this_thread::get_id());
  EXPECT_TRUE(main_on_app_thread);
  EXPECT_FALSE(host::application::on_application_thread());
  EXPECT_EQ(host::application::name(), "test");
  EXPECT_EQ(host::application::exit_status(), 42);
  EXPECT_TRUE(host::application::init_called());
  EXPECT_EQ(host::application::init_flags(), 3);
  EXPECT_EQ(self_result, 0);
  EXPECT_EQ(self_id, kAppId);
  EXPECT_TRUE(host::application::exit_called());
  EXPECT_EQ(host::application::exit_id(), kAppId);
  EXPECT_EQ(changes, 1);  // the end, seen by whoever shows the camera
}

// Blocks until an event arrives, which keeps the application running for as long as a test needs.
// Exit status 0 means an event came, 1 that the wait failed; the record is released only when one
// was received.
int wait_for_one_event() {
  EMOpen(kAppId, 0);
  EMEventRecord* record = nullptr;
  if (EMGetEvent(kAppId, &record) != 0) return 1;
  EMReleaseEventRecord(record);
  return 0;
}

int return_five() { return 5; }

TEST_F(ApplicationTest, RefusesASecondApplicationWhileOneRuns) {
  ASSERT_EQ(AMCreateApplication("first", nullptr, wait_for_one_event, 0, 0, 0x4000), 0);
  EXPECT_NE(AMCreateApplication("second", nullptr, return_five, 0, 0, 0x4000), 0);
  EXPECT_EQ(host::application::name(), "first");

  // The event lets the first application return; until then it holds the only place.
  ASSERT_TRUE(host::events::post_button(11, 1));
  ASSERT_TRUE(host::application::wait_ended(std::chrono::seconds(10)));
  EXPECT_EQ(host::application::exit_status(), 0);

  // Once the first has ended, another may start.
  ASSERT_EQ(AMCreateApplication("third", nullptr, return_five, 0, 0, 0x4000), 0);
  ASSERT_TRUE(host::application::wait_ended(std::chrono::seconds(10)));
  host::application::join();
  EXPECT_EQ(host::application::name(), "third");
  EXPECT_EQ(host::application::exit_status(), 5);
}

TEST_F(ApplicationTest, RefusesAMissingMainFunction) {
  EXPECT_NE(AMCreateApplication("none", nullptr, nullptr, 0, 0, 0x4000), 0);
  EXPECT_FALSE(host::application::running());
}

TEST_F(ApplicationTest, SelfIdentifierFailsOnDemandAndLeavesTheByte) {
  host::application::set_self_id_fails(true);
  uint8_t id = 99;
  EXPECT_NE(AMGetSelfAppID(&id), 0);
  // The 99 was put there beforehand, so its survival shows that a failed call writes nothing.
  EXPECT_EQ(id, 99);
  host::application::set_self_id_fails(false);
  EXPECT_EQ(AMGetSelfAppID(&id), 0);
  EXPECT_EQ(id, kAppId);
  EXPECT_NE(AMGetSelfAppID(nullptr), 0);
}

TEST_F(ApplicationTest, ResetEndsAnApplicationWaitingForAnEvent) {
  ASSERT_EQ(AMCreateApplication("waiting", nullptr, wait_for_one_event, 0, 0, 0x4000), 0);
  // The test posts no event, so the reset itself must break the wait.
  host::application::reset();
  EXPECT_FALSE(host::application::running());
  EXPECT_EQ(host::application::name(), "");
}

TEST_F(ApplicationTest, ResetEndsAnApplicationInARealPause) {
  host::clock::set_mode(host::clock::Mode::Real);
  int result = 0;
  ASSERT_EQ(test::start_app([&] {
              // An hour is far longer than the test should take, so the -1 from nanosleep shows
              // that the reset cut the pause short.
              const timespec hour = {3600, 0};
              result = nanosleep(&hour, nullptr);
              return 0;
            }),
            0);
  host::application::reset();
  EXPECT_FALSE(host::application::running());
  EXPECT_EQ(result, -1);
}

}  // namespace
