// Drawing on the window in body units (one unit is one LCD pixel at zoom 1): filled
// shapes with a vertical gradient, lines, glows and text labels, scaled and centred.
#pragma once
#include <SDL.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sim/camera/colors.h"
#include "sim/window/label_font.h"

namespace sim {

using camera::Color;
using camera::shade;

// Holds the label textures it made (not copyable); release() them before the renderer goes.
class Painter {
 public:
  // Draws with `renderer`; loads the labels' font (labels are left out without it).
  void attach(SDL_Renderer* renderer);
  // Lets go of the renderer's textures; call before the renderer is destroyed.
  void release();
  // Fits the body into `width` x `height` pixels, centred, at a whole scale if it can.
  void fit(int width, int height, float body_width, float body_height);

  float scale() const { return scale_; }
  SDL_FPoint at(float x, float y) const { return {ox_ + x * scale_, oy_ + y * scale_}; }
  // The body point under window pixel (x, y).
  SDL_FPoint body_point(int x, int y) const { return {(x - ox_) / scale_, (y - oy_) / scale_}; }

  void rounded_rect(float x, float y, float w, float h, float r, Color top, Color bottom);
  void circle(float cx, float cy, float r, Color top, Color bottom);
  // A quarter of a ring between the angles `from` and `to`, in degrees clockwise.
  void ring_quarter(float cx, float cy, float inner, float outer, float from, float to,
                    Color color);
  void triangle(SDL_FPoint a, SDL_FPoint b, SDL_FPoint c, Color color);
  void line(float x0, float y0, float x1, float y1, float width, Color color);
  // A disc fading from `centre` to transparent at radius `r`.
  void glow(float cx, float cy, float r, Color centre);
  // `text` centred on (cx, cy), `size` units tall.
  void label(const std::string& text, float cx, float cy, float size, Color color);

 private:
  struct TextureDeleter {
    void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
  };
  struct Label {
    std::unique_ptr<SDL_Texture, TextureDeleter> texture;
    int width = 0;
    int height = 0;
  };

  void fill_shape(const std::vector<SDL_FPoint>& outline, SDL_FPoint centre, Color top,
                  Color bottom, float top_y, float bottom_y);
  const Label& label_texture(const std::string& text, int pixels);

  SDL_Renderer* renderer_ = nullptr;
  LabelFont font_;
  std::map<std::pair<std::string, int>, Label> labels_;
  float scale_ = 1;
  float ox_ = 0;
  float oy_ = 0;
};

}  // namespace sim
