// The start, the event loop and the stop as the platform sees them, call by call. This
// binary wraps nanosleep (-Wl,--wrap=nanosleep): the pauses are written down, not slept.
#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/app.h"
#include "core/calc.h"
#include "sim/run/harness_reset.h"
#include "tests/app/fake_platform.h"

namespace {
// Runs the application's main function directly on the test's thread, against a platform that only
// records calls. A test queues its events and answers first, calls entry() until it returns, and
// then compares the complete list of calls, put together from the start, start-up screen, main
// screen, events and stop. The calculator's variables, the fake's records and the pauses outlive a
// run, so they have to be reset before each one.
std::vector<std::string> pauses;  // each nanosleep's length, "seconds.nanoseconds"
int sleep_result = 0;
}  // namespace

// The remaining time, the second parameter, is not written. Nine padded digits keep the
// nanoseconds readable as a fraction: 1 s and 300000000 ns give "1.300000000".
extern "C" int __wrap_nanosleep(const struct timespec* length, struct timespec*) {
  char text[48];
  std::snprintf(text, sizeof text, "%lld.%09ld", static_cast<long long>(length->tv_sec),
                static_cast<long>(length->tv_nsec));
  pauses.push_back(text);
  return sleep_result;
}

namespace {

using Calls = std::vector<std::string>;
constexpr std::int32_t kRightKey = 20, kExitKey = 24;

// The left side is taken by value and extended, so the named constants stay unchanged. An operand
// cannot be a bare braced list, which is why literals are written as Calls{...}.
Calls operator+(Calls a, const Calls& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// There is no AMCreateApplication because entry() is called directly. The registration test relies
// on positions: entries 4 to 6 are the registration and the LCD, and entry 7 is the first LED
// word.
const Calls kStart = {
    "AMAppInit 0",
    "GMNCreateSettings 0",
    "GMNDrawRectangle 3 0,0,288,216",
    "GMNUpdateDisplayPort",
    "AMGetSelfAppID",
    "EMOpen 7 0",
    "LMEnableLCDController",
    "MPUSetLED 0x00000200",
    "MPUSetLED 0x01000200",
    "MPUSetLED 0x02000200",
    "MPUSetLED 0x03000200",
    "GMNDrawRectangle 3 0,0,288,216",
    "PARMGetProductInfo ptid",
    "PARMGetProductInfo fwrv",
};
const Calls kStartUpScreen = {
    "GMNDrawText 22 120,60 Vemo",
    "GMNDrawText 18 102,100 Version 1.0",
    "GMNDrawText 18 39,140 Built for the camera's back",
    "GMNDrawText 18 81,180 plenvik.example",
    "GMNUpdateDisplayPort",
};
const Calls kStop = {"GMNDestroySettings 5", "AMGetSelfAppID", "AMAppExit 7"};

// All sixteen keys, row by row, where the keypad view puts them.
const Calls kKeypad = {
    "GMNDrawText 24 96,65 7",   "GMNDrawText 24 121,65 8",  "GMNDrawText 24 146,65 9",
    "GMNDrawText 24 171,65 /",  "GMNDrawText 24 96,100 4",  "GMNDrawText 24 121,100 5",
    "GMNDrawText 24 146,100 6", "GMNDrawText 24 171,100 *", "GMNDrawText 24 96,135 1",
    "GMNDrawText 24 121,135 2", "GMNDrawText 24 146,135 3", "GMNDrawText 24 167,134 +",
    "GMNDrawText 24 99,170 .",  "GMNDrawText 24 121,170 0", "GMNDrawText 24 143,170 =",
    "GMNDrawText 24 172,159 _",
};
// Clear, expression view, keypad view, soft-key bar, then one update.
const Calls kMainScreen = Calls{"GMNDrawRectangle 3 0,0,288,216", "GMNDrawRectangle 7 6,7,276,32",
                                "GMNDrawText 24 273,32 ", "GMNDrawRectangle 3 0,0,6,39"} +
                          kKeypad +
                          Calls{"GMNDrawRectangle 7 0,185,300,32", "GMNDrawText 24 5,210 Select",
                                "GMNDrawText 24 118,210 Clear", "GMNDrawText 24 219,210 Delete",
                                "GMNUpdateDisplayPort"};

class StartStopTest : public ::testing::Test {
 protected:
  // entry() leaves variables such as doExit and the cursor changed, and the next run has to begin
  // from the start state.
  void SetUp() override {
    sim::reset_calculator_state();
    fake::reset();
    pauses.clear();
    sleep_result = 0;
  }
  void TearDown() override { sim::reset_calculator_state(); }
};

TEST_F(StartStopTest, StartsInOrderRunsTheLoopAndStops) {
  // All events are queued before entry() runs, as nothing else can add one while it occupies the
  // thread; the exit key has to be last for the loop to end.
  fake::queue_event(kEMEventButton, 1, kRightKey);
  fake::queue_event(kEMEventButton, 0, kRightKey);
  fake::queue_event(kEMEventButton, 1, kExitKey);
  EXPECT_EQ(entry(), 0);

  // The right key redraws the keypad; its release and the exit key draw nothing.
  const Calls events = Calls{"EMGetEvent 7"} + kKeypad +
                       Calls{"GMNUpdateDisplayPort", "EMReleaseEventRecord", "EMGetEvent 7",
                             "EMReleaseEventRecord", "EMGetEvent 7", "EMReleaseEventRecord"};
  // The order also fixes when a record is given back: after the redraw that its event caused, and
  // before the next wait.
  EXPECT_EQ(fake::calls(), kStart + kStartUpScreen + kMainScreen + events + kStop);
  EXPECT_EQ(pauses, Calls{"1.300000000"});
  EXPECT_EQ(cursor_pos_x, 2);
  EXPECT_EQ(doExit, 1);
  EXPECT_EQ(display_on, 1);
  EXPECT_EQ(fake::unreleased(), 0u);
}

TEST_F(StartStopTest, OldFirmwareGetsItsMessageAndStopsWithoutTheMainScreen) {
  fake::answers.firmware = 0x010003FF;
  // Left in the queue on purpose: if the loop ran after the refusal, the cursor would move to 2
  // and the log would show a wait.
  fake::queue_event(kEMEventButton, 1, kRightKey);
  EXPECT_EQ(entry(), 0);
  const Calls message = {"GMNDrawText 14 17,100 The program requires Firmware 1.0.4",
                         "GMNUpdateDisplayPort"};
  EXPECT_EQ(fake::calls(), kStart + message + kStop);
  EXPECT_EQ(pauses, Calls{"10.000000000"});
  EXPECT_EQ(doExit, 1);
  EXPECT_EQ(cursor_pos_x, 1);
}

struct Registration {
  bool self_id_fails, open_fails;
  Calls calls;         // from AMGetSelfAppID to the LCD
  std::string exit;    // what AMAppExit gets
};

// Lets gtest name a failing case by its exit call instead of dumping the structure's bytes.
void PrintTo(const Registration& r, std::ostream* os) { *os << r.exit; }

class RegistrationTest : public StartStopTest,
                         public ::testing::WithParamInterface<Registration> {};

// Identifier 0 reaches EMGetEvent, which refuses it; no alarm explains that, so the
// loop ends after its main screen and the stop follows.
TEST_P(RegistrationTest, AFailedRegistrationWaitsWithIdentifierZeroOnce) {
  const Registration& r = GetParam();
  fake::answers.self_id_fails = r.self_id_fails;
  fake::answers.open_fails = r.open_fails;
  fake::queue_event(kEMEventButton, 1, kRightKey);
  EXPECT_EQ(entry(), 0);
  // Keeps the four entries before registration and everything from the first LED word on, with the
  // case's own calls in between.
  const Calls start = Calls(kStart.begin(), kStart.begin() + 4) + r.calls +
                      Calls(kStart.begin() + 7, kStart.end());
  const Calls end = {"EMGetEvent 0", "GMNDestroySettings 5", "AMGetSelfAppID", r.exit};
  EXPECT_EQ(fake::calls(), start + kStartUpScreen + kMainScreen + end);
  // The failed wait ended the loop, not the exit key; the queued right key was not handed out
  // either, as the expected calls hold no release.
  EXPECT_EQ(doExit, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, RegistrationTest,
    ::testing::Values(Registration{true, false, {"AMGetSelfAppID", "LMEnableLCDController"},
                                   "AMAppExit 0"},
                      Registration{false, true,
                                   {"AMGetSelfAppID", "EMOpen 7 0", "LMEnableLCDController"},
                                   "AMAppExit 7"}));

// After a failed wait the loop asks for the pending signals: a pending alarm (here a real
// one, blocked so that it stays pending) makes it wait again, anything else ends it.
TEST_F(StartStopTest, OnlyAPendingAlarmMakesAFailedWaitWaitAgain) {
  for (const bool alarm : {false, true}) {
    // Both rounds run within one test, so the second needs its own reset of the variables, the
    // calls and the queue.
    SetUp();
    sigset_t alarm_set, previous;
    sigemptyset(&alarm_set);
    sigaddset(&alarm_set, SIGALRM);
    // Unblocked, the alarm's default action would terminate the test process; blocked, it stays
    // pending for the loop to find.
    ASSERT_EQ(sigprocmask(SIG_BLOCK, &alarm_set, &previous), 0);
    if (alarm) {
      ASSERT_EQ(raise(SIGALRM), 0);
    }
    fake::queue_failed_wait();
    // Reached only if the loop waits again. Without an alarm it stays queued, and doExit remains
    // 0.
    fake::queue_event(kEMEventButton, 1, kExitKey);
    EXPECT_EQ(entry(), 0);

    Calls waits;
    for (const std::string& call : fake::calls()) {
      // Keeps the waits and the releases; EMOpen shares the prefix but belongs to the start.
      if (call.rfind("EM", 0) == 0 && call.rfind("EMOpen", 0) != 0) waits.push_back(call);
    }
    const Calls expected = alarm ? Calls{"EMGetEvent 7", "EMGetEvent 7", "EMReleaseEventRecord"}
                                 : Calls{"EMGetEvent 7"};
    EXPECT_EQ(waits, expected) << "alarm " << alarm;
    EXPECT_EQ(doExit, alarm ? 1 : 0);
    EXPECT_EQ(Calls(fake::calls().end() - 3, fake::calls().end()), kStop);

    if (alarm) {
      const timespec none = {0, 0};
      // Takes the pending alarm with a zero timeout, which also shows that the application left it
      // pending. It has to happen before the old mask returns, or the alarm would be delivered
      // then.
      EXPECT_EQ(sigtimedwait(&alarm_set, nullptr, &none), SIGALRM);
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
  }
}

TEST_F(StartStopTest, JumpStartCreatesTheApplicationAndPassesItsResultOn) {
  for (const int result : {0, -3, 12}) {
    fake::reset();
    // Set after the reset, which restores the default answers. A negative and a positive result
    // show that JumpStart passes the value on unchanged.
    fake::answers.create_result = result;
    EXPECT_EQ(JumpStart(), result);
    EXPECT_EQ(fake::calls(), Calls{"AMCreateApplication Plenvik id=0 entry 0 0 16384"});
  }
}

TEST_F(StartStopTest, DelayTimeAsksForTenthsOfASecondInOneNanosleep) {
  const struct {
    int tenths;
    const char* length;
  } cases[] = {{13, "1.300000000"}, {100, "10.000000000"}, {0, "0.000000000"},
               {9, "0.900000000"},  {21, "2.100000000"}};
  for (const auto& c : cases) {
    pauses.clear();
    // One case makes the sleep fail: DelayTime has to return the -1, and the single entry in
    // pauses shows that it does not retry.
    sleep_result = c.tenths == 21 ? -1 : 0;
    EXPECT_EQ(DelayTime(c.tenths), sleep_result) << c.tenths;
    EXPECT_EQ(pauses, Calls{c.length}) << c.tenths;
  }
}

}  // namespace
