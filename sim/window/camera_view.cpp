/*
 * Draws the camera's back in layers, from a cached still picture up to what changes from frame to
 * frame. render() makes sure the backdrop texture exists, copies it to the window, then paints the
 * LCD picture, the lit LEDs, the held buttons and last the message band over it. The backdrop
 * already holds unlit lenses and released buttons, so a frame adds only the differences. attach()
 * must supply the renderer first, and both textures belong to that renderer, so release() has to
 * run before it is destroyed.
 */
#include "sim/window/camera_view.h"

#include <chrono>
#include <cmath>
#include <string>

#include "sim/camera/status.h"

namespace sim {

using camera::kArrow;
using camera::kBezel;
using camera::kBodyEdge;
using camera::kEngraving;
using camera::kGap;
using camera::kLabel;

// The stored LCD width and height may stay as they are: draw_lcd() looks at them only while a
// texture exists. A second call does nothing, which lets the destructor follow an explicit
// release.
void CameraView::release() {
  if (lcd_texture_) SDL_DestroyTexture(lcd_texture_);
  lcd_texture_ = nullptr;
  forget_backdrop();
}

// render() never compares the backdrop's size with the window's, so without this call after a
// resize the old picture would be stretched to fit.
void CameraView::forget_backdrop() {
  if (backdrop_) SDL_DestroyTexture(backdrop_);
  backdrop_ = nullptr;
}

void CameraView::draw_body() {
  const float w = camera::kBodyWidth;
  const float h = camera::kBodyHeight;
  painter_.rounded_rect(0, 0, w, h, 30, kBodyEdge, kBodyEdge);
  // Inset by 2 on each side with a radius smaller by 2 (28 inside 30), so the rim keeps an even
  // width around the corners.
  painter_.rounded_rect(2, 2, w - 4, h - 4, 28, camera::kBodyTop, camera::kBodyBottom);
  painter_.label("PLENVIK", camera::kLcdX + 30, 24, 11, kEngraving);
}

void CameraView::draw_lcd(const host::Image& lcd) {
  // An empty picture leaves the bezel from the backdrop showing.
  if (lcd.width <= 0 || lcd.height <= 0) return;
  // The texture is kept between frames and replaced only when the picture's size changes, as an
  // SDL texture cannot be resized.
  if (!lcd_texture_ || lcd_texture_width_ != lcd.width || lcd_texture_height_ != lcd.height) {
    if (lcd_texture_) SDL_DestroyTexture(lcd_texture_);
    lcd_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                     lcd.width, lcd.height);
    if (!lcd_texture_) return;
    SDL_SetTextureScaleMode(lcd_texture_, SDL_ScaleModeNearest);
    lcd_texture_width_ = lcd.width;
    lcd_texture_height_ = lcd.height;
  }
  // The pitch is three bytes a pixel with no padding, so a picture 320 wide would have rows of 960
  // bytes; `rgb` must hold height times that.
  SDL_UpdateTexture(lcd_texture_, nullptr, lcd.rgb.data(), lcd.width * 3);
  const SDL_FPoint corner = painter_.at(camera::kLcdX, camera::kLcdY);
  // The port's own size decides the picture; it is scaled like the body.
  const float scale = painter_.scale();
  const SDL_FRect where{corner.x, corner.y, lcd.width * scale, lcd.height * scale};
  SDL_RenderCopyF(renderer_, lcd_texture_, nullptr, &where);
}

void CameraView::draw_led_lenses() {
  for (int i = 0; i < 4; ++i) {
    const float cx = camera::kLedX0 + i * camera::kLedStep;
    const float cy = camera::kLedY;
    painter_.circle(cx, cy, camera::kLedRadius + camera::kLedGap, kGap, kGap);
    painter_.circle(cx, cy, camera::kLedRadius, camera::kLensRamp.top, camera::kLensRamp.bottom);
    painter_.label(std::to_string(i), cx, cy + 17, 8, kEngraving);
  }
}

void CameraView::draw_lit_leds(const std::array<host::leds::Led, 4>& leds, std::int64_t now_ms) {
  for (int i = 0; i < 4; ++i) {
    // An unlit LED needs no drawing, since its dark lens is in the backdrop. The lit lens goes on
    // after the glow, at the same centre and radius as the dark one, and so covers it exactly.
    if (!camera::lit(leds[i], std::chrono::milliseconds(now_ms))) continue;
    const host::leds::Look look = host::leds::look(leds[i]);
    const float cx = camera::kLedX0 + i * camera::kLedStep;
    const float cy = camera::kLedY;
    const Color on =
        look.color == host::leds::Color::Green ? camera::kLedGreen : camera::kLedAmber;
    painter_.glow(cx, cy, camera::kLedRadius * camera::kLedGlow, camera::with_alpha(on, camera::kGlowAlpha));
    const camera::Ramp lens = camera::lit_lens(on);
    painter_.circle(cx, cy, camera::kLedRadius, lens.top, lens.bottom);
  }
}

void CameraView::draw_pad() {
  const float cx = camera::kPadX;
  const float cy = camera::kPadY;
  painter_.circle(cx, cy, camera::kPadOuter + 3, kGap, kGap);
  painter_.circle(cx, cy, camera::kPadOuter, camera::kPadRamp.top, camera::kPadRamp.bottom);
  // The cuts between the four arrows.
  for (int i = 0; i < 4; ++i) {
    // The diagonals: 45, 135, 225 and 315 degrees. With y growing downwards, i = 1 gives a
    // negative cosine and a positive sine, the cut at the lower left.
    const float angle = static_cast<float>((45 + 90 * i) * M_PI / 180.0);
    painter_.line(cx + camera::kPadInner * std::cos(angle),
                  cy + camera::kPadInner * std::sin(angle),
                  cx + camera::kPadOuter * std::cos(angle),
                  cy + camera::kPadOuter * std::sin(angle), 1.5f, camera::kPadCut);
  }
  const float r = camera::kArrowAt;
  const float s = camera::kArrowSize;
  // Each arrow has its tip at r + s from the centre and its base at r - 0.6 s, so it is 1.6 s long
  // and 2 s wide.
  painter_.triangle({cx, cy - r - s}, {cx + s, cy - r + s * 0.6f}, {cx - s, cy - r + s * 0.6f},
                    kArrow);
  painter_.triangle({cx, cy + r + s}, {cx - s, cy + r - s * 0.6f}, {cx + s, cy + r - s * 0.6f},
                    kArrow);
  painter_.triangle({cx - r - s, cy}, {cx - r + s * 0.6f, cy - s}, {cx - r + s * 0.6f, cy + s},
                    kArrow);
  painter_.triangle({cx + r + s, cy}, {cx + r - s * 0.6f, cy + s}, {cx + r - s * 0.6f, cy - s},
                    kArrow);
}

void CameraView::draw_button(const camera::Button& button, bool held) {
  // A held key moves down by one unit while its gap stays put. The gap is painted again under it
  // to cover the strip of the released face that the move uncovers.
  const float dip = held ? 1 : 0;
  switch (button.shape) {
    case camera::Shape::Pill: {
      const float x = button.cx - button.w / 2;
      const float y = button.cy - button.h / 2;
      // Two units more on each side, hence 4 on the width and height; half the height as radius
      // gives round ends.
      painter_.rounded_rect(x - 2, y - 2, button.w + 4, button.h + 4, button.h / 2 + 2, kGap, kGap);
      const camera::Ramp face = held ? camera::held_key(camera::kKey) : camera::kSoftKey;
      painter_.rounded_rect(x, y + dip, button.w, button.h, button.h / 2, face.top, face.bottom);
      break;
    }
    case camera::Shape::Circle: {
      const bool centre = button.face == camera::Face::Centre;
      const Color base = camera::face_base(button.face);
      // For a circle `w` is the radius, not the width.
      painter_.circle(button.cx, button.cy, button.w + (centre ? 3 : 2), kGap, kGap);
      const camera::Ramp face = held ? camera::held_key(base) : camera::round_key(base);
      painter_.circle(button.cx, button.cy + dip, button.w, face.top, face.bottom);
      if (centre) {
        painter_.label(button.label, button.cx, button.cy + dip, 12, kLabel);
      } else if (*button.label && !held) {
        // Beside the key, so a held key does not cover it and the backdrop's copy still shows. The
        // centre's label lies on the face and must be drawn again with it.
        painter_.label(button.label, button.cx, button.cy + button.w + 11, 8.5f, kLabel);
      }
      break;
    }
    default:
      // The remaining shapes are quarters of the pad ring. draw_pad() has drawn them released, so
      // only a held one adds anything.
      if (held) {
        const camera::Quarter q = camera::quarter_of(button.shape);
        painter_.ring_quarter(camera::kPadX, camera::kPadY, camera::kPadInner, camera::kPadOuter,
                              q.from, q.to, camera::kHeldQuarter);
      }
      break;
  }
}

void CameraView::draw_backdrop() {
  SDL_SetRenderDrawColor(renderer_, camera::kLetterbox.r, camera::kLetterbox.g, camera::kLetterbox.b, 255);
  SDL_RenderClear(renderer_);
  draw_body();
  const float x = camera::kLcdX;
  const float y = camera::kLcdY;
  const float m = camera::kBezelMargin;
  painter_.rounded_rect(x - m, y - m, camera::kLcdWidth + 2 * m, camera::kLcdHeight + 2 * m,
                        camera::kBezelRadius,
                        kBezel, shade(kBezel, 6));
  draw_led_lenses();
  draw_pad();
  for (const camera::Button& button : camera::kButtons) draw_button(button, false);
}

void CameraView::render(const CameraState& state) {
  // What never changes at this size is drawn once into a texture and copied.
  if (!backdrop_ && SDL_RenderTargetSupported(renderer_)) {
    int w = 0;
    int h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    backdrop_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (backdrop_ && SDL_SetRenderTarget(renderer_, backdrop_) == 0) {
      draw_backdrop();
      // Back to the window before anything else is drawn; otherwise the LCD and LEDs would end up
      // inside the cached backdrop.
      SDL_SetRenderTarget(renderer_, nullptr);
    } else if (backdrop_) {
      SDL_DestroyTexture(backdrop_);
      backdrop_ = nullptr;
    }
  }
  if (backdrop_) {
    SDL_RenderCopy(renderer_, backdrop_, nullptr, nullptr);
  } else {
    draw_backdrop();
  }
  // `lcd` and `leds` are followed without a check and `held` is called for each button, so the
  // caller must set all three; `band` alone may be null.
  draw_lcd(*state.lcd);
  draw_lit_leds(*state.leds, state.now_ms);
  for (const camera::Button& button : camera::kButtons) {
    if (state.held(button.code)) draw_button(button, true);
  }
  if (state.band && !state.band->empty()) draw_band(*state.band);
}

// Across the back below the LCD, where the message stays readable over the buttons.
void CameraView::draw_band(const std::string& text) {
  constexpr float kHeight = 30;
  // Leaves 8 units below the band: its top is 38 above the body's lower edge.
  const float y = camera::kBodyHeight - kHeight - 8;
  painter_.rounded_rect(10, y, camera::kBodyWidth - 20, kHeight, 8, camera::kBezel, camera::kBezel);
  painter_.label(text, camera::kBodyWidth / 2, y + kHeight / 2, 11, camera::kLabel);
}

}  // namespace sim
