/*
 * Sets up the drawing context and draws text, the cleared screen and the soft-key bar through it.
 * SetupGraphics must run first, since the other functions use the port and settings it stores.
 * Apart from its own first update, drawing here stays off the LCD until the caller calls
 * GMNUpdateDisplayPort.
 */
#include <string.h>

#include "screen/screen.h"

GMNPort gDisplayPort = 0;
GMNSettings gGraphicsSettings = 0;

// Fields are kind 1 (RGB), red, green, blue, reserved: bottommenutext, 250 red and 250 green, is
// yellow.
GMNColor bkgrndColor = {1, 240, 210, 155, 0};
GMNColor hilightColor = {1, 0, 0, 255, 0};
GMNColor frgrndColor = {1, 0, 0, 0, 0};
GMNColor bottommenutext = {1, 250, 250, 0, 0};
GMNColor bottommenuback = {1, 0, 0, 100, 0};

void SetupGraphics(void) {
  gDisplayPort = GMNGetDisplayPort();
  GMNCreateSettings(0, &gGraphicsSettings);
  // The palette goes in before ClearScreen, which fills with slot kBackGround.
  GMNSetColor(gGraphicsSettings, kBackGround, &bkgrndColor);
  GMNSetColor(gGraphicsSettings, kHiLight, &hilightColor);
  GMNSetColor(gGraphicsSettings, kForeGround, &frgrndColor);
  GMNSetColor(gGraphicsSettings, kBottomMenuText, &bottommenutext);
  GMNSetColor(gGraphicsSettings, kBottomMenuBack, &bottommenuback);
  ClearScreen();
  // The background shows at once, before anything else is drawn.
  GMNUpdateDisplayPort();
}

void ShutdownGraphics(void) {
  // gGraphicsSettings keeps the destroyed handle, so nothing may draw until SetupGraphics runs
  // again.
  GMNDestroySettings(gGraphicsSettings);
}

int ClearScreen(void) {
  GMNDimensions dimensions = {0, 0};
  GMNRectangle rectangle = {0, 0, 0, 0};
  GMNGetPortDimensions(gDisplayPort, &dimensions);
  GMNSetRectangle(&rectangle, 0, 0, dimensions.width, dimensions.height);
  GMNDrawRectangle(gDisplayPort, gGraphicsSettings, kBackGround, kBackGround, &rectangle);
  return 0;
}

int WriteText(const char* text, int32_t y, int32_t x, int32_t foreground, int32_t background) {
  GMNFont font = 0;
  int32_t size = 0;
  GMNPoint point = {0, 0};
  // The start-up screen leaves other sizes behind; every text here is size 24.
  GMNGetFont(gGraphicsSettings, &font, &size);
  GMNSetFont(gGraphicsSettings, font, 24);
  GMNSetPoint(&point, x, y);
  GMNDrawText(gDisplayPort, gGraphicsSettings, foreground, background, text,
              (int32_t)strlen(text), &point, 0);
  return 0;
}

void DrawBottomMenu(void) {
  GMNRectangle rectangle = {0, 0, 0, 0};
  // The bar spans rows 185 to 216, leaving six rows under baseline 210 for descenders. It is
  // filled first, or it would cover the labels.
  GMNSetRectangle(&rectangle, 0, 185, 300, 32);
  GMNDrawRectangle(gDisplayPort, gGraphicsSettings, kBottomMenuBack, kBottomMenuBack,
                   &rectangle);
  WriteText("Select", 210, 5, kBottomMenuText, kBottomMenuBack);
  WriteText("Clear", 210, 118, kBottomMenuText, kBottomMenuBack);
  WriteText("Delete", 210, 219, kBottomMenuText, kBottomMenuBack);
}
