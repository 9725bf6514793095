// Product information: product name and firmware revision by tag.
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The value begins at byte 8: after "ptid" a NUL-terminated name, after "fwrv" a
// 32-bit unsigned revision in native byte order (X.Y.Z.B is X<<24 | Y<<16 | Z<<8 | B).
typedef struct PARMProductInfo {
  uint8_t header[8];  // the service's own
  uint8_t value[56];  // a text is always NUL-terminated inside
} PARMProductInfo;

// Fills `record` with the value for the four-character `tag`. Returns 0 on success;
// an unknown tag returns non-zero and leaves the record as it was.
int PARMGetProductInfo(const char* tag, PARMProductInfo* record);

#ifdef __cplusplus
}
#endif
