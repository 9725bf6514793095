// The camera's colours, for every front end: the body, its keys and their gradients, the
// LEDs. The page takes them by name (kNamedColors, as CSS custom properties and SVG
// fills); the terminal drawing takes the LEDs'.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>

namespace sim::camera {

struct Color {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

// `c` lighter (delta > 0) or darker, each channel clamped.
constexpr Color shade(Color c, int delta) {
  auto clamp = [](int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); };
  return {clamp(c.r + delta), clamp(c.g + delta), clamp(c.b + delta), c.a};
}

constexpr Color with_alpha(Color c, std::uint8_t a) { return {c.r, c.g, c.b, a}; }

// What a round button's face is made of: a key, the pad's centre (lighter, with its label
// on it) or the power button.
enum class Face { Key, Centre, Power };

// A vertical gradient, top to bottom.
struct Ramp {
  Color top, bottom;
};

// Around the body, its edge and gradient, the LCD's bezel, the gaps round the keys.
constexpr Color kLetterbox{18, 18, 20}, kBodyEdge{22, 22, 25};
constexpr Color kBodyTop{78, 80, 86}, kBodyBottom{48, 49, 54};
constexpr Color kBezel{14, 14, 16}, kGap{26, 26, 29};
// The keys, the pad and its arrows, the power button, printed labels and engravings.
constexpr Color kKey{112, 114, 120}, kPad{98, 100, 106}, kArrow{214, 216, 222};
constexpr Color kPower{178, 44, 42}, kLabel{206, 208, 214}, kEngraving{150, 152, 158};
constexpr Color kPadCut = shade(kPad, -40);
// An LED: its dark lens, lit green or amber, and the glow round a lit one.
constexpr Color kLensOff{34, 34, 38};
constexpr Color kLedGreen{60, 235, 95}, kLedAmber{255, 172, 28};
constexpr std::uint8_t kGlowAlpha = 110;
// A held pad arrow is its quarter of the ring in shadow.
constexpr Color kHeldQuarter{0, 0, 0, kGlowAlpha};

// The faces: a soft key, a round key (the centre and the power button are their own
// bases), the pad, an LED's lens, lit or dark.
constexpr Color kCentre = shade(kKey, 6);
constexpr Ramp kSoftKey{shade(kKey, 22), shade(kKey, -18)};
constexpr Ramp round_key(Color base) { return {shade(base, 26), shade(base, -20)}; }
constexpr Color face_base(Face face) {
  return face == Face::Power ? kPower : face == Face::Centre ? kCentre : kKey;
}
// Any key held down: darker, and sunk by one unit.
constexpr Ramp held_key(Color base) { return {shade(base, -40), shade(base, -25)}; }
constexpr Ramp kPadRamp{shade(kPad, 18), shade(kPad, -22)};
constexpr Ramp kLensRamp{shade(kLensOff, 14), kLensOff};
constexpr Ramp lit_lens(Color on) { return {shade(on, 60), on}; }

// The colours by the names the page gives them.
struct NamedColor {
  const char* name;
  Color color;
};
inline constexpr std::array<NamedColor, 26> kNamedColors{{
    {"letterbox", kLetterbox},
    {"body-edge", kBodyEdge},
    {"body-top", kBodyTop},
    {"body-bottom", kBodyBottom},
    {"bezel", kBezel},
    {"gap", kGap},
    {"arrow", kArrow},
    {"label", kLabel},
    {"engraving", kEngraving},
    {"pad-cut", kPadCut},
    {"lens-off", kLensOff},
    {"led-green", kLedGreen},
    {"led-amber", kLedAmber},
    {"glow-green", with_alpha(kLedGreen, kGlowAlpha)},
    {"glow-amber", with_alpha(kLedAmber, kGlowAlpha)},
    {"held-quarter", kHeldQuarter},
    {"soft-key-top", kSoftKey.top},
    {"soft-key-bottom", kSoftKey.bottom},
    {"key-top", round_key(kKey).top},
    {"key-bottom", round_key(kKey).bottom},
    {"centre-top", round_key(face_base(Face::Centre)).top},
    {"centre-bottom", round_key(face_base(Face::Centre)).bottom},
    {"power-top", round_key(face_base(Face::Power)).top},
    {"power-bottom", round_key(face_base(Face::Power)).bottom},
    {"pad-top", kPadRamp.top},
    {"pad-bottom", kPadRamp.bottom},
}};

}  // namespace sim::camera
