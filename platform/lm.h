// LCD controller: the LCD on and off.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

int LMEnableLCDController(void);
int LMDisableLCDController(void);

#ifdef __cplusplus
}
#endif
