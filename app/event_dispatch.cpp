/*
 * Routes one event record by its type: button records go to the calculator's key handler,
 * application records to a handler that ignores them, and other types yield 0.
 */
#include <stddef.h>

#include "app/app.h"
#include "core/calc.h"

static_assert(offsetof(EMEventRecord, eventType) == 0, "event type at byte 0");
static_assert(offsetof(EMEventRecord, buttonState) == 8, "button state at byte 8");
static_assert(offsetof(EMEventRecord, buttonId) == 12, "key code at byte 12");

namespace {
constexpr int32_t kExitKey = kEMButtonExit;
constexpr int32_t kPressed = 1;
}  // namespace

int HandleEvent(const EMEventRecord* record, uint8_t* exitFlag) {
  int result = 0;
  if (record->eventType == kEMEventButton) {
    result = ProcessButtonEvent(record->buttonId, record->buttonState);
    // The key handler has already seen the exit press by now. A release of the same key leaves the
    // flag as it was.
    if (record->buttonId == kExitKey && record->buttonState == kPressed) *exitFlag = 1;
  } else if (record->eventType == kEMEventApplication) {
    result = ProcessApplicationEvent(record->buttonState, record->buttonId);
  }
  return result;
}

int ProcessApplicationEvent(int32_t word8, int32_t word12) {
  (void)word8;
  (void)word12;
  return 0;
}
