// The camera's back as the window draws it: where the LCD, the LEDs and the buttons are,
// in body units (one unit is one LCD pixel at zoom 1), and which code each button gives.
#pragma once
#include <array>
#include <cstdint>

namespace sim::camera {

// Key codes of the platform's buttons.
enum Code : std::int32_t {
  kLcdToggle = 1,
  kClear = 8,
  kDelete = 9,
  kDeleteSoft = 10,
  kSelect = 11,
  kUp = 18,
  kLeft = 19,
  kRight = 20,
  kDown = 21,
  kSelectSoft = 23,
  kExit = 24,
};

constexpr float kBodyWidth = 600;
constexpr float kBodyHeight = 340;
constexpr float kLcdX = 40;  // top left of the LCD's glass
constexpr float kLcdY = 52;
constexpr int kLcdWidth = 288;
constexpr int kLcdHeight = 216;

enum class Shape { Circle, Pill, PadUp, PadLeft, PadRight, PadDown };

struct Button {
  std::int32_t code;
  const char* name;   // as the docs and the key map call it
  const char* label;  // printed on or under the button; empty for none
  Shape shape;
  float cx, cy;  // centre (for the pad's arrows: the pad's centre)
  float w, h;    // Circle: w is the radius; Pill: width and height
};

// The four-way pad: a ring around the centre select button.
constexpr float kPadX = 486;
constexpr float kPadY = 176;
constexpr float kPadOuter = 72;
constexpr float kPadInner = 30;

// Soft keys sit under the soft-key bar's labels "Select" (x 5), "Clear" (x 118) and
// "Delete" (x 219), centred on each label's drawn width.
constexpr float kSoftY = kLcdY + kLcdHeight + 26;

constexpr std::array<Button, 11> kButtons{{
    {kSelectSoft, "soft Select", "", Shape::Pill, kLcdX + 40, kSoftY, 64, 16},
    {kClear, "soft Clear", "", Shape::Pill, kLcdX + 148, kSoftY, 64, 16},
    {kDeleteSoft, "soft Delete", "", Shape::Pill, kLcdX + 257, kSoftY, 64, 16},
    {kUp, "up", "", Shape::PadUp, kPadX, kPadY, 0, 0},
    {kLeft, "left", "", Shape::PadLeft, kPadX, kPadY, 0, 0},
    {kRight, "right", "", Shape::PadRight, kPadX, kPadY, 0, 0},
    {kDown, "down", "", Shape::PadDown, kPadX, kPadY, 0, 0},
    {kSelect, "select", "OK", Shape::Circle, kPadX, kPadY, kPadInner - 3, 0},
    {kLcdToggle, "LCD", "LCD", Shape::Circle, 408, 290, 15, 0},
    {kDelete, "Delete", "DELETE", Shape::Circle, 564, 290, 15, 0},
    {kExit, "power", "POWER", Shape::Circle, 560, 44, 13, 0},
}};

// The LEDs, numbered 0 to 3 from the left.
constexpr float kLedY = 44;
constexpr float kLedX0 = 380;
constexpr float kLedStep = 30;
constexpr float kLedRadius = 6;

// The button under body point (x, y), or nullptr.
const Button* button_at(float x, float y);

}  // namespace sim::camera
