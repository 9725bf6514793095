/*
 * Replaces the screen and platform calls with stubs that append one letter to a shared string; the
 * platform ones return 0.
 */
#include "tests/core/fake_screen.h"

#include "platform/gmn.h"
#include "platform/lm.h"
#include "screen/screen.h"

std::string fake_calls;

void Update_calc_numbers(void) { fake_calls += 'c'; }
void Update_display(void) { fake_calls += 'k'; }

extern "C" {
int GMNUpdateDisplayPort(void) {
  fake_calls += 'u';
  return 0;
}
int LMEnableLCDController(void) {
  fake_calls += 'E';
  return 0;
}
int LMDisableLCDController(void) {
  fake_calls += 'D';
  return 0;
}
}
