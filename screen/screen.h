// Drawing context with its palette, text output, soft-key bar and the main screen's views.
#pragma once
#include <stdint.h>

#include "platform/gmn.h"

constexpr int32_t kBlack = 1;
constexpr int32_t kWhite = 2;
constexpr int32_t kBackGround = 3;
constexpr int32_t kHiLight = 4;
constexpr int32_t kForeGround = 5;
constexpr int32_t kBottomMenuText = 6;
constexpr int32_t kBottomMenuBack = 7;

extern GMNPort gDisplayPort;          // set by SetupGraphics
extern GMNSettings gGraphicsSettings;  // set by SetupGraphics, valid until ShutdownGraphics

extern GMNColor bkgrndColor;     // slot kBackGround
extern GMNColor hilightColor;    // slot kHiLight
extern GMNColor frgrndColor;     // slot kForeGround
extern GMNColor bottommenutext;  // slot kBottomMenuText
extern GMNColor bottommenuback;  // slot kBottomMenuBack

void SetupGraphics(void);
void ShutdownGraphics(void);
int ClearScreen(void);
// Draws `text` at size 24: baseline y before left end x.
int WriteText(const char* text, int32_t y, int32_t x, int32_t foreground, int32_t background);
void DrawBottomMenu(void);

// Keypad view: all sixteen keys, the one under the cursor highlighted.
void Update_display(void);
// Expression view: the box with the right-aligned tail of calc_string, or "Error".
void Update_calc_numbers(void);
