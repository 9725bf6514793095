/*
 * Registers entry as the application's start function and returns AMCreateApplication's result.
 */
#include "app/app.h"
#include "platform/am.h"

int JumpStart(void) {
  uint8_t id = 0;
  return AMCreateApplication("Plenvik", &id, entry, 0, 0, 0x4000);
}
