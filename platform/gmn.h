// Graphics service: display port, graphics settings with palette and font, rectangles,
// texts and the display update.
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t GMNPort;      // handle of a display port
typedef int32_t GMNSettings;  // handle of graphics settings
typedef int32_t GMNFont;      // a font of the graphics settings

typedef struct GMNRectangle {
  int32_t x, y, width, height;
} GMNRectangle;

typedef struct GMNPoint {
  int32_t x, y;
} GMNPoint;

typedef struct GMNDimensions {
  int32_t width, height;
} GMNDimensions;

// A palette colour as GMNSetColor takes it: 8 bytes, native byte order.
typedef struct GMNColor {
  uint32_t kind;  // 1: an RGB colour
  uint8_t red;
  uint8_t green;
  uint8_t blue;
  uint8_t reserved;  // 0
} GMNColor;

enum {
  kGMNSlotBlack = 1,  // drawn black before anything is installed
  kGMNSlotWhite = 2,  // drawn white before anything is installed
};

GMNPort GMNGetDisplayPort(void);
// `flags` is 0. Stores the new settings' handle at `settings`.
int GMNCreateSettings(int32_t flags, GMNSettings* settings);
int GMNDestroySettings(GMNSettings settings);
// Installs palette `slot` of `settings` from the colour record at `color`.
int GMNSetColor(GMNSettings settings, int32_t slot, const GMNColor* color);
int GMNGetPortDimensions(GMNPort port, GMNDimensions* dimensions);
int GMNSetRectangle(GMNRectangle* rectangle, int32_t x, int32_t y, int32_t width,
                    int32_t height);
// Fills `rectangle` solid in `foreground`; `background` names the same slot.
int GMNDrawRectangle(GMNPort port, GMNSettings settings, int32_t foreground,
                     int32_t background, const GMNRectangle* rectangle);
int GMNGetFont(GMNSettings settings, GMNFont* font, int32_t* size);
// Later texts are drawn in `font` at `size`, the line height in pixels.
int GMNSetFont(GMNSettings settings, GMNFont font, int32_t size);
int GMNSetPoint(GMNPoint* point, int32_t x, int32_t y);
// Draws `length` bytes of `text` with the left end of its baseline at `point`, in the
// foreground colour over the background colour. `flags` is 0.
int GMNDrawText(GMNPort port, GMNSettings settings, int32_t foreground, int32_t background,
                const char* text, int32_t length, const GMNPoint* point, int32_t flags);
// Shows all drawing since the last update on the LCD.
int GMNUpdateDisplayPort(void);

#ifdef __cplusplus
}
#endif
