// The start and stop sequence as the platform sees it: this binary wraps the platform
// operations (-Wl,--wrap) and logs each call, in order, before passing it on to the host.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "core/calc.h"
#include "host/clock.h"
#include "host/devices.h"
#include "platform/am.h"
#include "platform/em.h"
#include "platform/gmn.h"
#include "platform/lm.h"
#include "platform/mpu.h"
#include "platform/parm.h"
#include "screen/screen.h"
#include "tests/app/app_fixture.h"

namespace {

// Logs the calls an application makes into its platform and compares the log with expected lists.
// Each wrapper writes a line and then passes the call on to the real operation, so the application
// really runs while a test watches it. The application and the test run on different threads,
// which is why the log sits behind a mutex. A test starts the application, lets it end by the exit
// key, a refusal or a failed registration, and only then compares the log with pieces of the
// expected start, main screen and stop. Rectangles, fonts and texts are logged only until the
// first pause.
std::mutex log_mutex;
std::vector<std::string> call_log;  // every wrapped call, in order
host::Image splash_image;           // the front buffer after the start-up screen's update
// Atomic because a test sets it while the wrapper may read it on the application's thread.
std::atomic<bool> product_query_fails{false};  // PARMGetProductInfo answers -1, writing nothing
std::vector<int> create_results;               // what AMCreateApplication answered, in order
std::string state_at_init;  // the calculator's variables when the main function begins

void log_call(const std::string& entry) {
  std::lock_guard<std::mutex> lock(log_mutex);
  call_log.push_back(entry);
}

// Hands out a copy made under the lock, so a test can index and iterate it even if the application
// is still adding lines.
std::vector<std::string> logged() {
  std::lock_guard<std::mutex> lock(log_mutex);
  return call_log;
}

std::string hex(uint32_t word) {
  // Ten characters and the terminator need 11 of the 16 bytes; 0x200 becomes "0x00000200", so
  // every word has the same width in the log.
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", word);
  return text;
}

// Before the first pause only the start-up screen or the firmware message is drawn.
bool before_first_pause() { return host::clock::requested_pauses().empty(); }

}  // namespace

extern "C" {
// With --wrap, the linker sends calls of X to __wrap_X and resolves __real_X to the X it would
// otherwise have used. C linkage keeps these names unmangled, but it also means that the linker
// does not check parameter types, so each declaration has to agree with the platform header.
int __real_AMCreateApplication(const char*, uint8_t*, AMMainFunction, int32_t, int32_t, int32_t);
int __real_AMAppInit(int32_t);
int __real_AMGetSelfAppID(uint8_t*);
int __real_AMAppExit(uint8_t);
int __real_EMOpen(uint8_t, int32_t);
int __real_EMGetEvent(uint8_t, EMEventRecord**);
int __real_LMEnableLCDController(void);
int __real_MPUSetLED(uint32_t);
int __real_PARMGetProductInfo(const char*, PARMProductInfo*);
int __real_GMNCreateSettings(int32_t, GMNSettings*);
int __real_GMNDrawRectangle(GMNPort, GMNSettings, int32_t, int32_t, const GMNRectangle*);
int __real_GMNDestroySettings(GMNSettings);
int __real_GMNSetFont(GMNSettings, GMNFont, int32_t);
int __real_GMNDrawText(GMNPort, GMNSettings, int32_t, int32_t, const char*, int32_t,
                       const GMNPoint*, int32_t);
int __real_GMNUpdateDisplayPort(void);

int __wrap_AMCreateApplication(const char* name, uint8_t* appId, AMMainFunction main, int32_t r1,
                               int32_t r2, int32_t stack) {
  // The identifier is read before the real call, so the line shows what the caller passed in (0 in
  // these tests) and not what the application manager may write there.
  log_call("AMCreateApplication " + std::string(name) + " id=" + std::to_string(*appId) +
           (main == entry ? " entry " : " other ") + std::to_string(r1) + " " + std::to_string(r2) +
           " " + std::to_string(stack));
  const int result = __real_AMCreateApplication(name, appId, main, r1, r2, stack);
  // Kept apart from the log because entries there are written before the answer is known; a test
  // compares these answers with what JumpStart returns.
  create_results.push_back(result);
  return result;
}
int __wrap_AMAppInit(int32_t flags) {
  log_call("AMAppInit " + std::to_string(flags));
  // Taken before the real call, at the first platform call of the main function, so it shows the
  // variables before the start sequence changes them.
  state_at_init = "text \"" + std::string(calc_string) + "\" cursor " +
                  std::to_string(cursor_pos_x) + "," + std::to_string(cursor_pos_y) +
                  " last_button " + std::to_string(last_button) + " clear " +
                  std::to_string(clear_on_next_number) + " error " + std::to_string(error) +
                  " doExit " + std::to_string(doExit) + " display_on " +
                  std::to_string(display_on);
  return __real_AMAppInit(flags);
}
int __wrap_AMGetSelfAppID(uint8_t* appId) {
  // No identifier can appear here, as the line is written before the answer; it shows up in the
  // next EMOpen or AMAppExit line instead.
  log_call("AMGetSelfAppID");
  return __real_AMGetSelfAppID(appId);
}
int __wrap_AMAppExit(uint8_t appId) {
  log_call("AMAppExit " + std::to_string(appId));
  return __real_AMAppExit(appId);
}
int __wrap_EMOpen(uint8_t appId, int32_t flags) {
  log_call("EMOpen " + std::to_string(appId) + " " + std::to_string(flags));
  return __real_EMOpen(appId, flags);
}
int __wrap_EMGetEvent(uint8_t appId, EMEventRecord** record) {
  log_call("EMGetEvent " + std::to_string(appId));
  return __real_EMGetEvent(appId, record);
}
int __wrap_LMEnableLCDController(void) {
  log_call("LMEnableLCDController");
  return __real_LMEnableLCDController();
}
int __wrap_MPUSetLED(uint32_t word) {
  // display_on goes into the line to prove an order that the calls alone don't show: the variable
  // is already 1 when the first LED word is sent.
  log_call("MPUSetLED " + hex(word) + " display_on=" + std::to_string(display_on));
  return __real_MPUSetLED(word);
}
int __wrap_PARMGetProductInfo(const char* tag, PARMProductInfo* record) {
  log_call("PARMGetProductInfo " + std::string(tag));
  // Comes after the logging, so a failed query still appears in the log, and returns without
  // touching the caller's record.
  if (product_query_fails) return -1;
  return __real_PARMGetProductInfo(tag, record);
}
int __wrap_GMNCreateSettings(int32_t flags, GMNSettings* settings) {
  log_call("GMNCreateSettings");
  return __real_GMNCreateSettings(flags, settings);
}
int __wrap_GMNDestroySettings(GMNSettings settings) {
  log_call("GMNDestroySettings");
  return __real_GMNDestroySettings(settings);
}
int __wrap_GMNDrawRectangle(GMNPort port, GMNSettings settings, int32_t foreground,
                            int32_t background, const GMNRectangle* r) {
  // Once the start-up screen pauses, drawing goes unlogged. The main screen therefore leaves only
  // its display update in the log, and the expected lists here don't depend on its layout.
  if (before_first_pause()) {
    log_call("GMNDrawRectangle " + std::to_string(foreground) + "/" + std::to_string(background) +
             " " + std::to_string(r->x) + "," + std::to_string(r->y) + "," +
             std::to_string(r->width) + "," + std::to_string(r->height));
  }
  return __real_GMNDrawRectangle(port, settings, foreground, background, r);
}
int __wrap_GMNSetFont(GMNSettings settings, GMNFont font, int32_t size) {
  if (before_first_pause()) log_call("GMNSetFont " + std::to_string(size));
  return __real_GMNSetFont(settings, font, size);
}
int __wrap_GMNDrawText(GMNPort port, GMNSettings settings, int32_t foreground, int32_t background,
                       const char* text, int32_t length, const GMNPoint* point, int32_t flags) {
  if (before_first_pause()) {
    log_call("GMNDrawText " + std::to_string(point->x) + "," + std::to_string(point->y) + " " +
             std::to_string(foreground) + "/" + std::to_string(background) + " " +
             std::to_string(flags) + " " + std::string(text, static_cast<std::size_t>(length)) +
             (text[length] == '\0' ? "" : " (length short of the text)"));
  }
  return __real_GMNDrawText(port, settings, foreground, background, text, length, point, flags);
}
int __wrap_GMNUpdateDisplayPort(void) {
  // Counted before the update: 0 marks updates up to and including the start-up screen or the
  // firmware message, 1 the main screen after a single pause.
  const std::size_t pauses = host::clock::requested_pauses().size();
  log_call("GMNUpdateDisplayPort pauses=" + std::to_string(pauses));
  const int result = __real_GMNUpdateDisplayPort();
  // Copied after the real update, when the front buffer holds the new picture. The update that
  // shows the plain background also passes here with no pauses, but the start-up screen's update
  // follows and overwrites it.
  if (pauses == 0) splash_image = host::display::front_buffer();
  return result;
}
}

namespace {

using namespace test;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

class StartSequenceTest : public AppTest {
 protected:
  void SetUp() override {
    // The base fixture goes first, so that any call it causes is cleared from the log along with
    // those of the previous test.
    AppTest::SetUp();
    std::lock_guard<std::mutex> lock(log_mutex);
    call_log.clear();
    create_results.clear();
    state_at_init.clear();
    product_query_fails = false;
  }

  // Runs a normal start to the event loop and ends it with the exit key.
  static void run_to_exit() {
    // The exit key is sent only once the loop is reached. A failed ASSERT leaves just this helper,
    // not the test that called it.
    wait_for_event_loop();
    ASSERT_EQ(press(kExitKey), 0u);
    ASSERT_TRUE(wait_ended());
  }
};

// Tests cut this list by position, so a new entry shifts them: the first five entries come before
// registration, and the last one, the firmware query, is dropped for cameras whose revision is not
// asked.
const std::vector<std::string> kStart = {
    "AMCreateApplication Plenvik id=0 entry 0 0 16384",
    "AMAppInit 0",
    "GMNCreateSettings",
    "GMNDrawRectangle 3/3 0,0,288,216",  // the background, shown at once
    "GMNUpdateDisplayPort pauses=0",
    "AMGetSelfAppID",
    "EMOpen 7 0",
    "LMEnableLCDController",
    "MPUSetLED 0x00000200 display_on=1",
    "MPUSetLED 0x01000200 display_on=1",
    "MPUSetLED 0x02000200 display_on=1",
    "MPUSetLED 0x03000200 display_on=1",
    "GMNDrawRectangle 3/3 0,0,288,216",  // the start-up screen's clear
    "PARMGetProductInfo ptid",
    "PARMGetProductInfo fwrv",
};
const std::vector<std::string> kStartUpScreenSizes = {"GMNSetFont 22", "GMNSetFont 18"};
// Only the update stands for the drawing, since this part comes after the first pause.
const std::vector<std::string> kMainScreen = {
    "GMNUpdateDisplayPort pauses=1",
    "EMGetEvent 7",  // the ignored event
    "EMGetEvent 7",  // the exit key
};
// The identifier is asked for again at the stop instead of being kept from the start, which
// matters when registration failed.
const std::vector<std::string> kStop = {"GMNDestroySettings", "AMGetSelfAppID", "AMAppExit 7"};

// Takes a braced list of lists, so named sequences and literal ones can be mixed in one
// expression.
std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST_F(StartSequenceTest, StartsInOrderShowsTheStartUpScreenAndStops) {
  start();
  run_to_exit();
  const std::vector<std::string> log = logged();
  // The 7 is the start-up screen: two font settings, four texts and one update. With 15, 3 and 3
  // entries around it the log has 28. This must be an ASSERT, because the indexing below would run
  // past a shorter log.
  ASSERT_EQ(log.size(), kStart.size() + 7 + kMainScreen.size() + kStop.size());
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + kStart.size()), kStart);

  // The start-up screen: title at 22, three lines at 18, one update, then 1.3 s.
  const auto screen = log.begin() + kStart.size();
  EXPECT_EQ(screen[0], "GMNSetFont 22");
  EXPECT_EQ(screen[1], "GMNDrawText 120,60 1/3 0 Vemo");
  EXPECT_EQ(screen[2], "GMNSetFont 18");
  EXPECT_EQ(screen[3], "GMNDrawText 102,100 1/3 0 Version 1.0");
  // Only position, colours and flags are fixed for the last two lines; rfind with position 0 tests
  // for a prefix, so their wording may change.
  EXPECT_EQ(screen[4].rfind("GMNDrawText 39,140 1/3 0 ", 0), 0u) << screen[4];
  EXPECT_EQ(screen[5].rfind("GMNDrawText 81,180 1/3 0 ", 0), 0u) << screen[5];
  EXPECT_EQ(screen[6], "GMNUpdateDisplayPort pauses=0");
  // Comparing the whole list also proves that there was exactly one pause.
  EXPECT_EQ(host::clock::requested_pauses(), std::vector<nanoseconds>{milliseconds(1300)});

  EXPECT_EQ(std::vector<std::string>(screen + 7, log.end()), concat({kMainScreen, kStop}));
  EXPECT_EQ(host::application::exit_status(), 0);
}

TEST_F(StartSequenceTest, TheMainFunctionBeginsFromTheStartState) {
  start();
  run_to_exit();
  // display_on is still 0 here but 1 in the first LED line, so the start sequence sets it between
  // the two.
  EXPECT_EQ(state_at_init,
            "text \"\" cursor 1,1 last_button 0 clear 0 error 0 doExit 0 display_on 0");
}

// The two entries that nothing in the program calls, each run as a main function.
TEST_F(StartSequenceTest, ProcessInitPreparesProcessTermEndsAndBothReturnZero) {
  const struct {
    AMMainFunction main;
    std::vector<std::string> calls;
  } cases[] = {{ProcessInit, {"AMAppInit 0"}}, {ProcessTerm, {"AMGetSelfAppID", "AMAppExit 7"}}};
  for (const auto& c : cases) {
    // SetUp runs once per test, but this loop creates two applications, so each round has to
    // restore the host and empty the log itself.
    host::reset_all();
    call_log.clear();
    uint8_t id = 0;
    // The stack size 0x4000 is the 16384 in the expected line, and "other" appears there because
    // the main function is not entry.
    ASSERT_EQ(AMCreateApplication("alone", &id, c.main, 0, 0, 0x4000), 0);
    ASSERT_TRUE(wait_ended());
    // Joined before the next round resets the host and clears the log, so nothing of this
    // application overlaps with that.
    host::application::join();
    std::vector<std::string> expected = {"AMCreateApplication alone id=0 other 0 0 16384"};
    expected.insert(expected.end(), c.calls.begin(), c.calls.end());
    EXPECT_EQ(logged(), expected);
    EXPECT_EQ(host::application::exit_status(), 0);
  }
}

TEST_F(StartSequenceTest, TheStartUpScreenTextsFitTheScreen) {
  start();
  run_to_exit();
  // Keeps the first column checked below from being negative or the left edge; a 288-pixel-wide
  // image gives columns 286 and 287.
  ASSERT_GT(splash_image.width, 2);
  // Nothing but background in the two rightmost columns: no line runs off the edge.
  const GMNColor& back = bkgrndColor;
  for (int y = 0; y < splash_image.height; ++y) {
    for (int x = splash_image.width - 2; x < splash_image.width; ++x) {
      // Three bytes per pixel, row after row: at width 288, x 286 in row 1 is pixel 574 and starts
      // at byte 1722.
      const std::uint8_t* pixel = &splash_image.rgb[3 * (y * splash_image.width + x)];
      ASSERT_TRUE(pixel[0] == back.red && pixel[1] == back.green && pixel[2] == back.blue)
          << "text at x " << x << ", y " << y;
    }
  }
}

TEST_F(StartSequenceTest, JumpStartReturnsWhatTheApplicationManagerSays) {
  start();
  // Called before the exit key is sent, while the first application still runs, so the application
  // manager has to refuse it.
  EXPECT_NE(JumpStart(), 0);  // one application at a time
  run_to_exit();
  ASSERT_EQ(create_results.size(), 2u);
  EXPECT_EQ(create_results[0], 0);
  EXPECT_NE(create_results[1], 0);
}

// A refusal implies that the revision was asked for; asks_revision alone, without refused, is the
// named camera with firmware that is new enough.
struct FirmwareCase {
  const char* name;
  uint32_t revision;
  bool asks_revision;
  bool refused;
};

class FirmwareCheckTest : public StartSequenceTest,
                          public ::testing::WithParamInterface<FirmwareCase> {};

TEST_P(FirmwareCheckTest, RefusesOnlyTheNamedCameraWithOldFirmware) {
  const FirmwareCase& c = GetParam();
  host::product::set_name(c.name);
  host::product::set_firmware(c.revision);
  start();
  // Without a matching name the revision is not queried, so the expected start loses its last
  // entry.
  std::vector<std::string> expected(kStart.begin(), kStart.end() - (c.asks_revision ? 0 : 1));
  if (c.refused) {
    ASSERT_TRUE(wait_ended());
    expected =
        concat({expected,
                {"GMNSetFont 14", "GMNDrawText 17,100 1/3 0 The program requires Firmware 1.0.4",
                 "GMNUpdateDisplayPort pauses=0"},
                kStop});
    // The whole log is compared, which proves that a refusal goes from its message straight to the
    // stop, with no main screen and no wait for events.
    EXPECT_EQ(logged(), expected);
    EXPECT_EQ(doExit, 1);
    EXPECT_EQ(host::clock::requested_pauses(), std::vector<nanoseconds>{std::chrono::seconds(10)});
    EXPECT_EQ(host::events::get_calls(), 0u);
    EXPECT_EQ(host::application::exit_status(), 0);
  } else {
    run_to_exit();
    const std::vector<std::string> log = logged();
    // The extra one makes sure that the entry after the start, read below, exists.
    ASSERT_GE(log.size(), expected.size() + 1);
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + expected.size()), expected);
    EXPECT_EQ(log[expected.size()], "GMNSetFont 22");  // the start-up screen
    EXPECT_EQ(host::clock::requested_pauses(), std::vector<nanoseconds>{milliseconds(1300)});
    EXPECT_GT(host::events::get_calls(), 0u);
  }
}

// 0x010003FF is one below the accepted 0x01000400. The revisions with the top bit set pass only if
// the comparison is unsigned, since as signed numbers they would be negative. The other names
// differ in case, by one character more or one less, or entirely; their revision 0x01000000 would
// be refused if a looser comparison matched them.
INSTANTIATE_TEST_SUITE_P(
    Cameras, FirmwareCheckTest,
    ::testing::Values(FirmwareCase{host::product::kDefaultName, 0x010003FF, true, true},
                      FirmwareCase{host::product::kDefaultName, 0x00000000, true, true},
                      FirmwareCase{host::product::kDefaultName, 0x01000400, true, false},
                      FirmwareCase{host::product::kDefaultName, 0x80000000, true, false},
                      FirmwareCase{host::product::kDefaultName, 0xFFFFFFFF, true, false},
                      FirmwareCase{"KODAK DC290 ZOOM DIGITAL CAMERA", 0x01000000, false, false},
                      FirmwareCase{"KODAK DC290 Zoom Digital Camera!", 0x01000000, false, false},
                      FirmwareCase{"KODAK DC290 Zoom Digital Camer", 0x01000000, false, false},
                      FirmwareCase{"Another camera", 0x01000000, false, false},
                      FirmwareCase{"", 0x01000000, false, false}));

TEST_F(StartSequenceTest, AFailedNameQueryShowsTheStartUpScreen) {
  product_query_fails = true;
  // Revision 0 would be refused if it were looked at, so reaching the start-up screen shows that a
  // failed name query counts as another camera.
  host::product::set_firmware(0);
  start();
  run_to_exit();
  const std::vector<std::string> log = logged();
  const std::vector<std::string> expected(kStart.begin(), kStart.end() - 1);
  ASSERT_GT(log.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + expected.size()), expected);
  EXPECT_EQ(log[expected.size()], "GMNSetFont 22");
  EXPECT_EQ(doExit, 1);  // set by the exit key, not by a refusal
  EXPECT_EQ(host::clock::requested_pauses(), std::vector<nanoseconds>{milliseconds(1300)});
}

struct RegistrationCase {
  bool self_id_fails;
  bool open_fails;
  std::vector<std::string> registration;  // the calls between AMAppInit's settings and the LCD
  // What the second identifier query, at the stop, yields: 0 when such queries fail, 7 when only
  // EMOpen failed.
  uint8_t exit_id;
};

class RegistrationTest : public StartSequenceTest,
                         public ::testing::WithParamInterface<RegistrationCase> {};

// Identifier 0 reaches EMGetEvent, which refuses it; with no alarm pending the loop ends
// after that one failed wait instead of asking again and again.
TEST_P(RegistrationTest, AFailedRegistrationEndsTheApplicationAfterItsMainScreen) {
  const RegistrationCase& c = GetParam();
  host::application::set_self_id_fails(c.self_id_fails);
  host::events::set_open_fails(c.open_fails);
  start();
  ASSERT_TRUE(wait_ended());
  const std::vector<std::string> log = logged();
  // The five entries up to the first display update are common to both failures; the registration
  // calls replace what follows.
  std::vector<std::string> expected(kStart.begin(), kStart.begin() + 5);
  expected = concat({expected, c.registration});
  ASSERT_GE(log.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + expected.size()), expected);
  // The size check above guarantees at least seven entries, so stepping back five stays inside the
  // log.
  const std::vector<std::string> tail(log.end() - 5, log.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"GMNUpdateDisplayPort pauses=1", "EMGetEvent 0",
                                            "GMNDestroySettings", "AMGetSelfAppID",
                                            "AMAppExit " + std::to_string(c.exit_id)}));
  EXPECT_EQ(host::events::get_calls(), 1u);
  EXPECT_EQ(host::application::exit_id(), c.exit_id);
  EXPECT_EQ(host::application::exit_status(), 0);
}

// Without an identifier EMOpen is skipped, yet the LCD is still enabled. When EMOpen itself fails,
// the loop waits with 0 although the identifier was 7, and the stop gets 7 by asking again.
INSTANTIATE_TEST_SUITE_P(
    Failures, RegistrationTest,
    ::testing::Values(RegistrationCase{true, false, {"AMGetSelfAppID", "LMEnableLCDController"}, 0},
                      RegistrationCase{false,
                                       true,
                                       {"AMGetSelfAppID", "EMOpen 7 0", "LMEnableLCDController"},
                                       7}));

}  // namespace
