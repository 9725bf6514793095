// The camera's back as every front end draws it: where the LCD, the LEDs and the buttons
// are, in body units (one unit is one LCD pixel at zoom 1), and which button
// (platform/em.h) each one is.
#pragma once
#include <array>
#include <cstdint>

#include "platform/em.h"
#include "sim/camera/colors.h"

namespace sim::camera {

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
  Face face = Face::Key;
};

// The four-way pad: a ring around the centre select button, with an arrow printed on
// each quarter, its tip kArrowSize beyond kArrowAt from the centre.
constexpr float kPadX = 486;
constexpr float kPadY = 176;
constexpr float kPadOuter = 72;
constexpr float kPadInner = 30;
constexpr float kArrowAt = (kPadInner + kPadOuter) / 2 + 2;
constexpr float kArrowSize = 7;
// The LCD's bezel: how far it reaches beyond the glass, and its corners.
constexpr float kBezelMargin = 12;
constexpr float kBezelRadius = 9;

// Soft keys sit under the soft-key bar's labels "Select" (x 5), "Clear" (x 118) and
// "Delete" (x 219), centred on each label's drawn width.
constexpr float kSoftY = kLcdY + kLcdHeight + 26;

inline constexpr std::array<Button, 11> kButtons{{
    {kEMButtonSoftSelect, "soft Select", "", Shape::Pill, kLcdX + 40, kSoftY, 64, 16},
    {kEMButtonClear, "soft Clear", "", Shape::Pill, kLcdX + 148, kSoftY, 64, 16},
    {kEMButtonSoftDelete, "soft Delete", "", Shape::Pill, kLcdX + 257, kSoftY, 64, 16},
    {kEMButtonUp, "up", "", Shape::PadUp, kPadX, kPadY, 0, 0},
    {kEMButtonLeft, "left", "", Shape::PadLeft, kPadX, kPadY, 0, 0},
    {kEMButtonRight, "right", "", Shape::PadRight, kPadX, kPadY, 0, 0},
    {kEMButtonDown, "down", "", Shape::PadDown, kPadX, kPadY, 0, 0},
    {kEMButtonSelect, "select", "OK", Shape::Circle, kPadX, kPadY, kPadInner - 3, 0, Face::Centre},
    {kEMButtonLcd, "LCD", "LCD", Shape::Circle, 408, 290, 15, 0},
    {kEMButtonDelete, "Delete", "DELETE", Shape::Circle, 564, 290, 15, 0},
    {kEMButtonExit, "power", "POWER", Shape::Circle, 560, 44, 13, 0, Face::Power},
}};

// The LEDs, numbered 0 to 3 from the left.
constexpr float kLedY = 44;
constexpr float kLedX0 = 380;
constexpr float kLedStep = 30;
constexpr float kLedRadius = 6;
constexpr float kLedGap = 1.5f;   // the ring round a lens
constexpr float kLedGlow = 2.6f;  // a lit LED's glow, in radii

// Where a narrow screen cuts the back in two: the LCD and the soft keys left of it, the
// LEDs, the pad and the other buttons right of it.
constexpr float kSplitX = 345;

// The button under body point (x, y), or nullptr.
const Button* button_at(float x, float y);

// The button's name as a person says it, for screen readers ("Select soft key", "Up").
const char* spoken_name(const Button& button);

// A quarter of the pad's ring, in degrees clockwise from the right.
struct Quarter {
  float from, to;
};
// The quarter of a pad arrow's shape (PadUp ... PadDown); {0, 0} for other shapes.
Quarter quarter_of(Shape shape);

}  // namespace sim::camera
