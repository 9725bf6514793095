/*
 * Stands in for the platform's services, so that application code can be tested by the calls it
 * makes. Calls are written as text lines into one shared log, while results come from `answers`
 * and from a queue of scripted waits. A test resets this state, sets the answers and queues
 * events, runs the code, then compares the log and the count of unreleased records.
 */
#include "tests/app/fake_platform.h"

#include <cstdio>
#include <cstring>
#include <deque>

#include "app/app.h"
#include "platform/am.h"
#include "platform/gmn.h"
#include "platform/lm.h"
#include "platform/mpu.h"
#include "platform/parm.h"

namespace fake {
namespace {

std::vector<std::string> log;
// The scripted outcome of one EMGetEvent; `record` counts only when `fails` is false.
struct Wait {
  bool fails;
  EMEventRecord record;
};
std::deque<Wait> waits;
std::deque<EMEventRecord> handed;  // a record stays here until it is released
// EMGetEvent refuses other identifiers; -1 equals no uint8_t, so waits fail until an open
// succeeds.
int opened_id = -1;                // the identifier EMOpen accepted
int waits_made = 0;
constexpr int kMostWaits = 1000;
// One size for all settings: GMNSetFont changes it, GMNGetFont reports it and GMNDrawText logs it.
std::int32_t font_size = 24;

void add(const std::string& call) { log.push_back(call); }
std::string n(std::int64_t value) { return std::to_string(value); }

}  // namespace

Answers answers;

// All of this is global, so without a reset one test's calls, events and answers would carry over
// into the next.
void reset() {
  log.clear();
  waits.clear();
  handed.clear();
  opened_id = -1;
  waits_made = 0;
  font_size = 24;
  answers = Answers();
}
const std::vector<std::string>& calls() { return log; }
void queue_event(std::uint16_t type, std::int32_t word8, std::int32_t word12) {
  EMEventRecord record;
  // Fields not set below read as zero instead of leftover stack bytes.
  std::memset(&record, 0, sizeof record);
  record.eventType = type;
  record.buttonState = word8;
  record.buttonId = word12;
  waits.push_back({false, record});
}
void queue_failed_wait() { waits.push_back({true, {}}); }
std::size_t unreleased() { return handed.size(); }

}  // namespace fake

using fake::add;
using fake::n;

extern "C" {

// Only notes whether it was given `entry`; the function is never run. The identifier is logged as
// it came in and left unchanged.
int AMCreateApplication(const char* name, uint8_t* appId, AMMainFunction mainFunction,
                        int32_t reserved1, int32_t reserved2, int32_t stackSize) {
  add("AMCreateApplication " + std::string(name) + " id=" + n(*appId) +
      (mainFunction == entry ? " entry " : " other ") + n(reserved1) + " " + n(reserved2) + " " +
      n(stackSize));
  return fake::answers.create_result;
}
int AMAppInit(int32_t flags) {
  add("AMAppInit " + n(flags));
  return 0;
}
int AMGetSelfAppID(uint8_t* appId) {
  add("AMGetSelfAppID");
  // The call is already logged, and `appId` stays untouched.
  if (fake::answers.self_id_fails) return -1;
  *appId = fake::answers.self_id;
  return 0;
}
int AMAppExit(uint8_t appId) {
  add("AMAppExit " + n(appId));
  return 0;
}

// A failed open is logged too, but leaves the accepted identifier as it was.
int EMOpen(uint8_t appId, int32_t flags) {
  add("EMOpen " + n(appId) + " " + n(flags));
  if (fake::answers.open_fails) return -1;
  fake::opened_id = appId;
  return 0;
}
int EMGetEvent(uint8_t appId, EMEventRecord** record) {
  add("EMGetEvent " + n(appId));
  // A loop that keeps waiting would hang the test: end it with the exit key, noted.
  if (++fake::waits_made > fake::kMostWaits) {
    // This extra line shows in the log, so a runaway loop can be told from a normal exit.
    add("EMGetEvent called more than " + n(fake::kMostWaits) + " times");
    // Put in front, so the exit key is delivered before whatever is still queued.
    fake::waits.push_front({false, {}});
    fake::waits.front().record.eventType = kEMEventButton;
    fake::waits.front().record.buttonState = 1;
    fake::waits.front().record.buttonId = 24;
    // Makes the check below accept this caller, even if it never opened or uses another
    // identifier.
    fake::opened_id = appId;
  }
  // An empty queue fails like a scripted failure. Each refused wait also uses up the front entry,
  // so a wait with the wrong identifier loses the event queued for it.
  if (appId != fake::opened_id || fake::waits.empty() || fake::waits.front().fails) {
    if (!fake::waits.empty()) fake::waits.pop_front();
    return -1;
  }
  // Adding to or removing from the ends of a deque doesn't move its other elements, so the pointer
  // given out stays valid until the release.
  fake::handed.push_back(fake::waits.front().record);
  fake::waits.pop_front();
  *record = &fake::handed.back();
  return 0;
}
int EMReleaseEventRecord(EMEventRecord* record) {
  // Only the record handed out last is accepted. Releasing an older one, or the same one twice, is
  // logged as not handed out, though the result is 0 either way.
  const bool handed_out = !fake::handed.empty() && record == &fake::handed.back();
  add(handed_out ? "EMReleaseEventRecord" : "EMReleaseEventRecord of a record not handed out");
  if (handed_out) fake::handed.pop_back();
  return 0;
}

int LMEnableLCDController(void) {
  add("LMEnableLCDController");
  return 0;
}
int LMDisableLCDController(void) {
  add("LMDisableLCDController");
  return 0;
}

int MPUSetLED(uint32_t command) {
  char word[16];
  // Eight digits at fixed width, so 1 reads 0x00000001; with the terminator that takes 11 of the
  // 16 bytes.
  std::snprintf(word, sizeof word, "0x%08X", static_cast<unsigned>(command));
  add(std::string("MPUSetLED ") + word);
  return 0;
}

int PARMGetProductInfo(const char* tag, PARMProductInfo* record) {
  add("PARMGetProductInfo " + std::string(tag));
  if (std::strcmp(tag, "ptid") == 0) {
    // A product name too long for the field is cut, and still ends in a terminator.
    std::snprintf(reinterpret_cast<char*>(record->value), sizeof record->value, "%s",
                  fake::answers.product.c_str());
    return 0;
  }
  if (std::strcmp(tag, "fwrv") == 0) {
    // Raw bytes in the machine's own order, not text as for the product. Tags other than these two
    // fail with -1.
    std::memcpy(record->value, &fake::answers.firmware, sizeof fake::answers.firmware);
    return 0;
  }
  return -1;
}

// The graphics service: the calls that make or end settings, draw or show, are written
// down; those that only fill in records or look up values are not.
GMNPort GMNGetDisplayPort(void) { return 41; }
// The handle is always 5, so a matching GMNDestroySettings logs 5 as well.
int GMNCreateSettings(int32_t flags, GMNSettings* settings) {
  add("GMNCreateSettings " + n(flags));
  *settings = 5;
  return 0;
}
int GMNDestroySettings(GMNSettings settings) {
  add("GMNDestroySettings " + n(settings));
  return 0;
}
int GMNSetColor(GMNSettings, int32_t, const GMNColor*) { return 0; }
int GMNGetPortDimensions(GMNPort, GMNDimensions* dimensions) {
  dimensions->width = 288;
  dimensions->height = 216;
  return 0;
}
int GMNSetRectangle(GMNRectangle* r, int32_t x, int32_t y, int32_t width, int32_t height) {
  *r = {x, y, width, height};
  return 0;
}
// Logs the foreground, then x, y, width and height; the other colour argument is left out of the
// line.
int GMNDrawRectangle(GMNPort, GMNSettings, int32_t foreground, int32_t,
                     const GMNRectangle* r) {
  add("GMNDrawRectangle " + n(foreground) + " " + n(r->x) + "," + n(r->y) + "," +
      n(r->width) + "," + n(r->height));
  return 0;
}
int GMNGetFont(GMNSettings, GMNFont* font, int32_t* size) {
  *font = 77;
  *size = fake::font_size;
  return 0;
}
int GMNSetFont(GMNSettings, GMNFont, int32_t size) {
  fake::font_size = size;
  return 0;
}
int GMNSetPoint(GMNPoint* point, int32_t x, int32_t y) {
  *point = {x, y};
  return 0;
}
// The logged size is the one set last, not an argument: size 24 at 10,20 gives "GMNDrawText 24
// 10,20 " and the text. Exactly `length` bytes are taken, so the text needs no terminator.
int GMNDrawText(GMNPort, GMNSettings, int32_t, int32_t, const char* text, int32_t length,
                const GMNPoint* point, int32_t) {
  add("GMNDrawText " + n(fake::font_size) + " " + n(point->x) + "," + n(point->y) + " " +
      std::string(text, static_cast<std::size_t>(length)));
  return 0;
}
int GMNUpdateDisplayPort(void) {
  add("GMNUpdateDisplayPort");
  return 0;
}

}  // extern "C"
