#include <string.h>

#include "core/calc.h"
#include "screen/screen.h"

// Width in pixels of a character of the size-24 font; the view never measures text.
// host/cells.cpp (fixed_width) gives the host's text cells the same widths.
static int32_t Glyph_width(char c) {
  switch (c) {
    case '*':
      return 11;
    case '+':
      return 20;
    case '-':
      return 8;
    case '.':
      return 6;
    case '/':
      return 10;
    default:
      return 12;
  }
}

void Update_calc_numbers(void) {
  GMNRectangle rectangle = {0, 0, 0, 0};
  GMNSetRectangle(&rectangle, 6, 7, 276, 32);
  GMNDrawRectangle(gDisplayPort, gGraphicsSettings, kBottomMenuBack, kBottomMenuBack,
                   &rectangle);
  if (error) {
    WriteText(calc_string, 32, 228, kBottomMenuText, kBottomMenuBack);
  } else {
    int32_t sum = 0;
    int32_t start = 0;
    // The shortest tail wider than 260 pixels, or the whole text.
    for (int32_t i = (int32_t)strlen(calc_string) - 1; i >= 0; i--) {
      sum += Glyph_width(calc_string[i]);
      if (sum > 260) {
        start = i;
        break;
      }
    }
    WriteText(calc_string + start, 32, 273 - sum, kBottomMenuText, kBottomMenuBack);
  }
  // Covers whatever part of a cut tail fell left of the box.
  GMNSetRectangle(&rectangle, 0, 0, 6, 39);
  GMNDrawRectangle(gDisplayPort, gGraphicsSettings, kBackGround, kBackGround, &rectangle);
}
