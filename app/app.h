// Application shell: start entry, start and stop, event loop, start-up screen.
#pragma once
#include <stdint.h>

#include "platform/em.h"

int JumpStart(void);
int entry(void);
uint8_t RegisterWithEventManager(void);
int ProcessTerm(void);
int ProcessInit(void);

// Dispatches one event; may store 1 into *exitFlag. Returns the handler's result.
int HandleEvent(const EMEventRecord* record, uint8_t* exitFlag);
int ProcessApplicationEvent(int32_t word8, int32_t word12);

int Splash_screen(void);
// Pauses for `tenths` tenths of a second; returns nanosleep's result.
int DelayTime(int tenths);
