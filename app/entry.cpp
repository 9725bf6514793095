#include <signal.h>

#include "app/app.h"
#include "core/calc.h"
#include "device/led.h"
#include "platform/am.h"
#include "platform/em.h"
#include "platform/gmn.h"
#include "platform/lm.h"
#include "screen/screen.h"

namespace {

// Hands events to the dispatcher until the exit flag is set or waiting cannot go on.
void RunEventLoop(uint8_t appId) {
  EMEventRecord* record = nullptr;  // the record handed out by the last EMGetEvent
  sigset_t pending;                 // filled after a failed wait
  int status = 0;
  while (doExit == 0) {
    if (EMGetEvent(appId, &record) != 0) {
      sigemptyset(&pending);
      if (sigpending(&pending) != 0) break;
      // Only a pending alarm explains a failed wait; otherwise waiting again fails again.
      if (sigismember(&pending, SIGALRM) != 1) break;
      continue;
    }
    status = HandleEvent(record, &doExit);
    EMReleaseEventRecord(record);
    if (status != 0) break;
  }
}

}  // namespace

int entry(void) {
  AMAppInit(0);
  SetupGraphics();
  uint8_t appId = RegisterWithEventManager();
  LMEnableLCDController();
  display_on = 1;
  for (int led = 0; led <= 3; ++led) {
    if (LEDIsSupported(led)) LEDSet(led, 0, 0, 0);
  }
  Splash_screen();
  if (doExit == 0) {
    ClearScreen();
    Update_calc_numbers();
    Update_display();
    DrawBottomMenu();
    GMNUpdateDisplayPort();
    RunEventLoop(appId);
  }
  ShutdownGraphics();
  ProcessTerm();
  return 0;
}

uint8_t RegisterWithEventManager(void) {
  uint8_t id = 0;
  if (AMGetSelfAppID(&id) != 0 || EMOpen(id, 0) != 0) id = 0;
  return id;
}

int ProcessTerm(void) {
  uint8_t id = 0;  // what AMAppExit gets when the identifier cannot be learnt
  AMGetSelfAppID(&id);
  AMAppExit(id);
  return 0;
}

int ProcessInit(void) {
  AMAppInit(0);
  return 0;
}
