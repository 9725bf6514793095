// A session's failures: an application that cannot be created, one that does not end, and
// one slow to end after the exit key. This binary links with -Wl,--wrap=AMCreateApplication, so that each test decides which
// main function the session's start creates.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

#include "host/application.h"
#include "host/events.h"
#include "platform/am.h"
#include "platform/em.h"
#include "sim/run/session.h"
#include "tests/common/threads.h"

extern "C" int __real_AMCreateApplication(const char* name, uint8_t* appId,
                                          AMMainFunction mainFunction, int32_t reserved1,
                                          int32_t reserved2, int32_t stackSize);

namespace {

enum class Start { Real, Refused, Deaf, SlowExit, EndsWhenShut };
Start g_start = Start::Real;

// Takes and gives back every record, the exit key's too, until the queue is shut.
void take_until_shut() {
  const std::uint8_t id = host::application::kAppId;
  EMOpen(id, 0);
  EMEventRecord* record = nullptr;
  while (EMGetEvent(id, &record) == 0) EMReleaseEventRecord(record);
}

// What the deaf application has come to, and the gate that alone lets it return.
struct Deaf {
  std::mutex mutex;
  std::condition_variable changed;
  bool queue_shut = false;      // its EMGetEvent failed
  bool pause_returned = false;  // its century-long pause came back
  int pause_result = 0;
  int pause_errno = 0;
  bool may_return = false;
};
Deaf g_deaf;

// Takes and gives back every record, the exit key's too, until the queue is shut; then
// pauses for a century; then returns only when the test says so. It cannot end by itself.
int deaf_main() {
  take_until_shut();
  {
    std::lock_guard<std::mutex> lock(g_deaf.mutex);
    g_deaf.queue_shut = true;
  }
  g_deaf.changed.notify_all();
  const struct timespec century = {100L * 365 * 24 * 3600, 0};
  const int result = nanosleep(&century, nullptr);
  const int error = errno;
  std::unique_lock<std::mutex> lock(g_deaf.mutex);
  g_deaf.pause_returned = true;
  g_deaf.pause_result = result;
  g_deaf.pause_errno = error;
  g_deaf.changed.notify_all();
  g_deaf.changed.wait(lock, [] { return g_deaf.may_return; });
  return 0;
}

// The gate that alone lets a slow application return, and whether it waits there.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool reached = false;
  bool open = false;
};
Gate g_gate;

void wait_at_gate() {
  std::unique_lock<std::mutex> lock(g_gate.mutex);
  g_gate.reached = true;
  g_gate.changed.notify_all();
  g_gate.changed.wait(lock, [] { return g_gate.open; });
}

// Opens the gate, or shuts it again for the next application.
void set_gate(bool open) {
  {
    std::lock_guard<std::mutex> lock(g_gate.mutex);
    g_gate.open = open;
    if (!open) g_gate.reached = false;
  }
  g_gate.changed.notify_all();
}

// Takes and gives back every record; after giving back a press of the exit key, returns
// only once the test opens its gate.
int slow_exit_main() {
  const std::uint8_t id = host::application::kAppId;
  EMOpen(id, 0);
  EMEventRecord* record = nullptr;
  while (EMGetEvent(id, &record) == 0) {
    const bool exit = record->eventType == kEMEventButton && record->buttonState == 1 &&
                      record->buttonId == kEMButtonExit;
    EMReleaseEventRecord(record);
    if (exit) break;
  }
  wait_at_gate();
  return 0;
}

// Takes and gives back every record, the exit key's too, until the queue is shut; then
// returns once the test opens its gate.
int ends_when_shut_main() {
  take_until_shut();
  wait_at_gate();
  return 0;
}

// Takes one record, gives it back and returns.
int one_record_main() {
  const std::uint8_t id = host::application::kAppId;
  EMOpen(id, 0);
  EMEventRecord* record = nullptr;
  if (EMGetEvent(id, &record) == 0) EMReleaseEventRecord(record);
  return 0;
}

}  // namespace

extern "C" int __wrap_AMCreateApplication(const char* name, uint8_t* appId,
                                          AMMainFunction mainFunction, int32_t reserved1,
                                          int32_t reserved2, int32_t stackSize) {
  switch (g_start) {
    case Start::Refused:  // the manager's own refusal of a nameless application
      return __real_AMCreateApplication(nullptr, appId, mainFunction, reserved1, reserved2,
                                        stackSize);
    case Start::Deaf:
      return __real_AMCreateApplication(name, appId, deaf_main, reserved1, reserved2, stackSize);
    case Start::EndsWhenShut:
      return __real_AMCreateApplication(name, appId, ends_when_shut_main, reserved1, reserved2,
                                        stackSize);
    case Start::SlowExit:
      return __real_AMCreateApplication(name, appId, slow_exit_main, reserved1, reserved2,
                                        stackSize);
    default:
      return __real_AMCreateApplication(name, appId, mainFunction, reserved1, reserved2,
                                        stackSize);
  }
}

namespace {

class SessionFailure : public ::testing::Test {
 protected:
  void SetUp() override { set_gate(false); }
  void TearDown() override { g_start = Start::Real; }
};

TEST_F(SessionFailure, AnApplicationThatCannotBeCreatedIsAFailedStart) {
  g_start = Start::Refused;
  sim::Session session;
  std::string why;
  EXPECT_FALSE(session.start(&why));
  EXPECT_EQ(why, "the application could not be created (status -1)");
  EXPECT_FALSE(host::application::running());
  sim::Command tap;
  tap.kind = sim::CommandKind::Tap;
  tap.key = kEMButtonSelect;
  EXPECT_EQ(session.execute(tap).message, "the application is not running");
  EXPECT_TRUE(session.stop(&why)) << "nothing to stop: " << why;
}

// A failed start or a stop leaves nothing listening: a record that another application
// releases afterwards reaches none of the session's hooks.
TEST_F(SessionFailure, AFailedStartOrAStopLeavesNoListener) {
  for (const bool starts : {false, true}) {
    g_start = starts ? Start::Real : Start::Refused;
    int released = 0;
    sim::SessionOptions options;
    options.on_release = [&released](const EMEventRecord&, std::uint64_t) { ++released; };
    sim::Session session(options);
    std::string why;
    ASSERT_EQ(session.start(&why), starts) << why;
    if (starts) {
      ASSERT_TRUE(session.stop(&why)) << why;
    }
    const int before = released;
    std::uint8_t id = 0;
    ASSERT_EQ(__real_AMCreateApplication("other", &id, one_record_main, 0, 0, 0x4000), 0);
    ASSERT_TRUE(host::events::post(kEMEventButton, 1, kEMButtonSelect));
    host::application::join();  // it has released the record and returned
    EXPECT_EQ(released, before) << (starts ? "after a stop" : "after a failed start");
  }
}

// A session that is destroyed while its application runs ends it first.
TEST_F(SessionFailure, ASessionDestroyedWhileRunningEndsItsApplication) {
  std::string why;
  {
    sim::Session session;
    ASSERT_TRUE(session.start(&why)) << why;
  }
  EXPECT_TRUE(host::application::ended());
  host::application::reset();  // what a session that did not end it leaves running
}

// The exit key is ignored: the stop shuts the queue and interrupts the pauses, and then
// says that the application did not end. Only the test's gate, opened after the stop has
// returned, lets it return.
TEST_F(SessionFailure, AnApplicationThatDoesNotEndIsInterruptedAndSaid) {
  g_start = Start::Deaf;
  sim::SessionOptions options;
  options.host.real_time = true;  // so that the pause lasts until interrupted
  options.stop_timeout = std::chrono::milliseconds(1);
  options.interrupt_timeout = std::chrono::milliseconds(1);
  std::string why;
  {
    sim::Session session(options);
    ASSERT_TRUE(session.start(&why)) << why;
    EXPECT_FALSE(session.stop(&why));
    EXPECT_EQ(why, "the application did not end");
    EXPECT_FALSE(host::application::ended());
    why.clear();
    EXPECT_TRUE(session.stop(&why)) << "a second stop waited again: " << why;
  }
  EXPECT_FALSE(host::events::post(kEMEventButton, 1, kEMButtonSelect)) << "the queue is shut";
  {
    std::unique_lock<std::mutex> lock(g_deaf.mutex);
    // Generous, against a hang only: the pause returns as soon as it is interrupted. A
    // pause that was not cannot be joined: the failed test leaves it behind.
    ASSERT_TRUE(g_deaf.changed.wait_for(lock, std::chrono::seconds(60),
                                        [] { return g_deaf.pause_returned; }))
        << "the queue was not shut or the pause not interrupted";
    EXPECT_TRUE(g_deaf.queue_shut);
    EXPECT_EQ(g_deaf.pause_result, -1);
    EXPECT_EQ(g_deaf.pause_errno, EINTR);
    g_deaf.may_return = true;
  }
  g_deaf.changed.notify_all();
  host::application::join();
  EXPECT_TRUE(host::application::ended());
}

// The exit key is ignored, but the shut queue ends the application, which returns only
// once the test opens its gate: the test opens it when the stopping thread waits again
// after the interrupt (or has returned, which only a stop that did not wait does first).
// The stop then joins the application and succeeds.
TEST_F(SessionFailure, AnApplicationThatEndsOnceItsQueueIsShutHasEndedAtTheStop) {
  g_start = Start::EndsWhenShut;
  sim::SessionOptions options;
  options.stop_timeout = std::chrono::milliseconds(1);
  options.interrupt_timeout = std::chrono::seconds(60);  // against a hang only
  sim::Session session(options);
  std::string why;
  ASSERT_TRUE(session.start(&why)) << why;
  std::atomic<long> tid{0};
  std::atomic<bool> returned{false};
  bool stopped = false;
  std::thread stopping([&] {
    tid = ::syscall(SYS_gettid);
    stopped = session.stop(&why);
    returned = true;
  });
  {
    std::unique_lock<std::mutex> lock(g_gate.mutex);
    const bool reached =
        g_gate.changed.wait_for(lock, std::chrono::seconds(60), [] { return g_gate.reached; });
    EXPECT_TRUE(reached) << "the queue was not shut";
  }
  test::spin_until([&] { return returned || test::in_futex(tid); });
  set_gate(true);
  stopping.join();
  EXPECT_TRUE(stopped) << why;
  if (!stopped) host::application::join();  // through the open gate, so no later test waits
  EXPECT_TRUE(host::application::ended());
  EXPECT_FALSE(host::application::running());
}

// After a press of the exit key has been released the application is on its way out, and
// what a command reads it reads once it has ended: `state` says it ended. The application
// returns only when the test opens its gate, which it does once the command's thread waits
// (or has returned, which only a command that did not wait does before the gate opens).
TEST_F(SessionFailure, AStateAfterTheExitKeyIsReadOnceTheApplicationHasEnded) {
  g_start = Start::SlowExit;
  std::ostringstream printed;
  sim::SessionOptions options;
  options.output = &printed;
  options.stop_timeout = std::chrono::seconds(60);  // against a hang only
  sim::Session session(options);
  std::string why;
  ASSERT_TRUE(session.start(&why)) << why;
  sim::Command press;
  press.kind = sim::CommandKind::Press;
  press.key = kEMButtonExit;
  ASSERT_TRUE(session.execute(press).ok());
  EXPECT_FALSE(session.ended()) << "the gate is shut";
  std::atomic<long> tid{0};
  std::atomic<bool> returned{false};
  sim::Outcome state;
  std::thread reading([&] {
    tid = ::syscall(SYS_gettid);
    sim::Command command;
    command.kind = sim::CommandKind::State;
    state = session.execute(command);
    returned = true;
  });
  test::spin_until([&] { return returned || (tid != 0 && test::in_futex(tid)); });
  set_gate(true);
  reading.join();
  EXPECT_TRUE(state.ok()) << state.message;
  EXPECT_NE(state.message.find("\"ended\":1}"), std::string::npos) << state.message;
  EXPECT_EQ(printed.str(), state.message + "\n");
  EXPECT_TRUE(session.stop(&why)) << why;
}

}  // namespace
