// Event manager: registration and delivery of events.
#pragma once
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  kEMEventButton = 2,       // words: button state, key code
  kEMEventApplication = 4,  // words: two application arguments
};

// The camera's button identifiers: the key code of a button event.
enum {
  kEMButtonLcd = 1,          // the LCD controller off and on
  kEMButtonClear = 8,        // the soft key under "Clear"
  kEMButtonDelete = 9,       // the delete button
  kEMButtonSoftDelete = 10,  // the soft key under "Delete"
  kEMButtonSelect = 11,      // the centre of the four-way pad
  kEMButtonUp = 18,
  kEMButtonLeft = 19,
  kEMButtonRight = 20,
  kEMButtonDown = 21,
  kEMButtonSoftSelect = 23,  // the soft key under "Select"
  kEMButtonExit = 24,        // the power button: ends the application
};

// One event as the event manager hands it out. Native byte order.
typedef struct EMEventRecord {
  uint16_t eventType;   // offset 0
  uint8_t reserved[6];  // offset 2, the event manager's own
  int32_t buttonState;  // offset 8: 1 pressed, 0 released (button events)
  int32_t buttonId;     // offset 12: key code (button events)
  uint32_t sequence;    // offset 16, the event manager's own: order of posting
} EMEventRecord;

// Registers application `appId` for events; `flags` is 0. Returns 0 on success.
int EMOpen(uint8_t appId, int32_t flags);

// Waits for the next event of application `appId` and stores the address of its record
// at `record`. Returns 0 when a record was handed out; any other result means none was.
int EMGetEvent(uint8_t appId, EMEventRecord** record);

// Gives a record handed out by EMGetEvent back to the event manager.
int EMReleaseEventRecord(EMEventRecord* record);

#ifdef __cplusplus
}
#endif
