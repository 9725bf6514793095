// The camera's back as the window shows it: body, LCD, LEDs and buttons, drawn with the
// painter. What changes only with the window's size is drawn once into a texture.
#pragma once
#include <SDL.h>

#include <array>
#include <cstdint>
#include <functional>

#include "host/devices.h"
#include "host/image.h"
#include "sim/camera/back.h"
#include "sim/window/painter.h"

namespace sim {

// What the camera shows at one moment.
struct CameraState {
  const host::Image* lcd = nullptr;                   // the LCD's picture
  const std::array<host::leds::Led, 4>* leds = nullptr;
  std::function<bool(std::int32_t code)> held;       // whether a button is held down
  std::int64_t now_ms = 0;                            // for the LEDs' blinking
};

class CameraView {
 public:
  explicit CameraView(Painter& painter) : painter_(painter) {}
  ~CameraView() { release(); }
  CameraView(const CameraView&) = delete;
  CameraView& operator=(const CameraView&) = delete;

  void attach(SDL_Renderer* renderer) { renderer_ = renderer; }
  void render(const CameraState& state);
  // Draws the backdrop again on the next render (after a resize or a lost target).
  void forget_backdrop();
  // Lets go of the renderer's textures; call before the renderer is destroyed.
  void release();

 private:
  void draw_backdrop();
  void draw_body();
  void draw_lcd(const host::Image& lcd);
  void draw_led_lenses();
  void draw_lit_leds(const std::array<host::leds::Led, 4>& leds, std::int64_t now_ms);
  void draw_pad();
  void draw_button(const camera::Button& button, bool held);

  SDL_Renderer* renderer_ = nullptr;
  Painter& painter_;
  SDL_Texture* lcd_texture_ = nullptr;
  SDL_Texture* backdrop_ = nullptr;
  int lcd_texture_width_ = 0;
  int lcd_texture_height_ = 0;
};

}  // namespace sim
