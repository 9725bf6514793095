#include "core/calc.h"
#include "screen/screen.h"

// Nudges that sit the narrow and the wide key glyphs better in their places.
static void Key_offset(char key, int32_t* dx, int32_t* dy) {
  *dx = 0;
  *dy = 0;
  switch (key) {
    case '.':
      *dx = 3;
      break;
    case '+':
      *dx = -4;
      *dy = -1;
      break;
    case '=':
      *dx = -3;
      break;
    case '_':
      // The minus key is an underscore raised to the middle of the row.
      *dx = 1;
      *dy = -11;
      break;
    default:
      break;
  }
}

void Update_display(void) {
  for (int32_t row = 0; row < 4; row++) {
    for (int32_t column = 0; column < 4; column++) {
      char text[2] = {symbols[row * 4 + column], '\0'};
      int32_t dx = 0;
      int32_t dy = 0;
      Key_offset(text[0], &dx, &dy);
      int32_t foreground =
          (column == cursor_pos_x && row == cursor_pos_y) ? kHiLight : kBlack;
      WriteText(text, 65 + 35 * row + dy, 96 + 25 * column + dx, foreground, kBackGround);
    }
  }
}
