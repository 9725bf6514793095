/*
 * Finds which button lies under a body point, testing kButtons in order by shape, and gives the
 * angles each pad arrow's quarter spans.
 */
#include "sim/camera/back.h"

#include <cmath>

namespace sim::camera {
namespace {

bool hits(const Button& button, float x, float y) {
  const float dx = x - button.cx;
  const float dy = y - button.cy;
  switch (button.shape) {
    case Shape::Circle:
      return dx * dx + dy * dy <= button.w * button.w;
    case Shape::Pill:
      return std::fabs(dx) <= button.w / 2 && std::fabs(dy) <= button.h / 2;
    default: {
      // For dx 40, dy 10, r2 is 1700, between 900 and 5184, and dx dominates: PadRight. An exact
      // diagonal counts as up or down.
      const float r2 = dx * dx + dy * dy;
      if (r2 < kPadInner * kPadInner || r2 > kPadOuter * kPadOuter) return false;
      // The ring is cut into four quarters along its diagonals.
      if (std::fabs(dx) > std::fabs(dy)) {
        return button.shape == (dx < 0 ? Shape::PadLeft : Shape::PadRight);
      }
      return button.shape == (dy < 0 ? Shape::PadUp : Shape::PadDown);
    }
  }
}

}  // namespace

const Button* button_at(float x, float y) {
  for (const Button& button : kButtons) {
    if (hits(button, x, y)) return &button;
  }
  return nullptr;
}

Quarter quarter_of(Shape shape) {
  switch (shape) {
    // Since y grows downward, angles run clockwise: 90 is down, 270 up.
    case Shape::PadRight: return {-45, 45};
    case Shape::PadDown: return {45, 135};
    case Shape::PadLeft: return {135, 225};
    case Shape::PadUp: return {225, 315};
    default: return {0, 0};
  }
}

}  // namespace sim::camera
