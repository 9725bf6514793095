// Application manager: creation, preparation and end of an application.
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// An application's main function; its result is the application's exit status.
typedef int (*AMMainFunction)(void);

// Creates the application `name` and runs `mainFunction` as its main function on the
// application's own thread. `appId` holds 0 on the call; `reserved1`, `reserved2` are 0;
// `stackSize` is the stack the application asks for, in bytes. Returns 0 on success.
int AMCreateApplication(const char* name, uint8_t* appId, AMMainFunction mainFunction,
                        int32_t reserved1, int32_t reserved2, int32_t stackSize);

// Prepares the calling application; `flags` is 0.
int AMAppInit(int32_t flags);

// Stores the running application's identifier at `appId`. Returns 0 on success.
int AMGetSelfAppID(uint8_t* appId);

// Tells the application manager that application `appId` ends.
int AMAppExit(uint8_t appId);

#ifdef __cplusplus
}
#endif
