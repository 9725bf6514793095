/*
 * Draws the start-up screen and holds it for a moment. On one product with too low a firmware
 * revision it shows a refusal for ten seconds instead and sets doExit.
 */
#include <string.h>
#include <time.h>

#include "app/app.h"
#include "core/calc.h"
#include "platform/gmn.h"
#include "platform/parm.h"
#include "screen/screen.h"

namespace {

constexpr char kCheckedProduct[] = "KODAK DC290 Zoom Digital Camera";
// The bound itself is refused; 0x01000400 is the first value let through.
constexpr uint32_t kHighestRefusedFirmware = 0x010003FF;
constexpr int kSplashTenths = 13;
constexpr int kRefusalTenths = 100;

static_assert(sizeof kCheckedProduct <= sizeof(PARMProductInfo::value),
              "the name and its NUL are compared inside the record");

void SetTextSize(int32_t size) {
  GMNFont font = 0;
  int32_t current = 0;  // read back but not used: only the font is kept
  GMNGetFont(gGraphicsSettings, &font, &current);
  GMNSetFont(gGraphicsSettings, font, size);
}

void DrawSplashText(const char* text, int32_t x, int32_t y) {
  GMNPoint point;
  GMNSetPoint(&point, x, y);
  GMNDrawText(gDisplayPort, gGraphicsSettings, kBlack, kBackGround, text,
              static_cast<int32_t>(strlen(text)), &point, 0);
}

}  // namespace

int Splash_screen(void) {
  PARMProductInfo record;
  memset(&record, 0, sizeof record);  // whatever a failed query leaves, the name test stays inside

  ClearScreen();
  PARMGetProductInfo("ptid", &record);
  // The size includes the NUL, so a longer name that merely begins with this text does not match.
  if (memcmp(record.value, kCheckedProduct, sizeof kCheckedProduct) == 0) {
    PARMGetProductInfo("fwrv", &record);
    uint32_t revision = 0;
    memcpy(&revision, record.value, sizeof revision);
    if (revision <= kHighestRefusedFirmware) {
      // entry tests this flag after the splash screen and then skips the main screen and the event
      // loop.
      doExit = 1;
      SetTextSize(14);
      DrawSplashText("The program requires Firmware 1.0.4", 17, 100);
      GMNUpdateDisplayPort();
      return DelayTime(kRefusalTenths);
    }
  }

  SetTextSize(22);
  DrawSplashText("Vemo", 120, 60);
  SetTextSize(18);
  DrawSplashText("Version 1.0", 102, 100);
  DrawSplashText("Built for the camera's back", 39, 140);
  DrawSplashText("plenvik.example", 81, 180);
  GMNUpdateDisplayPort();
  return DelayTime(kSplashTenths);
}

int DelayTime(int tenths) {
  struct timespec length;
  length.tv_sec = tenths / 10;
  // The remainder keeps tv_nsec below one second, as nanosleep requires: 13 tenths become 1 s and
  // 300000000 ns.
  length.tv_nsec = (tenths % 10) * 100000000L;
  return nanosleep(&length, nullptr);
}
