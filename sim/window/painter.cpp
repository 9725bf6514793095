/*
 * Turns shapes given in body units into coloured triangles for SDL, and text into cached textures.
 * fit() sets the scale and offsets that at() applies to whatever is drawn, so it comes before
 * drawing. Rounded rectangles and circles build an outline and leave the gradient to fill_shape();
 * the other shapes make their triangles directly. Labels go through label_texture(), which keeps a
 * white texture for a text and pixel size until release() or a new scale clears it.
 */
#include "sim/window/painter.h"

#include <algorithm>
#include <cmath>

#include "sim/run/report.h"

namespace sim {
namespace {

constexpr const char* kLabelFont = "DejaVu Sans:bold";

// The count grows with the radius on screen, within 6 to 64: 50 pixels give 40 segments, 5 pixels
// give 6 and 100 pixels give 64.
int segments_for(float radius_pixels) {
  return std::clamp(static_cast<int>(radius_pixels * 0.8f), 6, 64);
}

}  // namespace

void Painter::release() {
  // SDL destroys a renderer's textures along with it, so the labels must go first; one left here
  // would be destroyed twice.
  labels_.clear();
  renderer_ = nullptr;
}

void Painter::attach(SDL_Renderer* renderer) {
  renderer_ = renderer;
  std::string why;
  if (!font_.load(kLabelFont, &why)) report("labels left out: " + why);
}

void Painter::fit(int width, int height, float body_width, float body_height) {
  // The smaller ratio fits both ways: a 400 x 300 body in 1000 x 700 pixels gives 2.33, so scale 2
  // with offsets 100 and 50. The floor of 0.05 keeps the scale above zero, as body_point() divides
  // by it.
  const float fit = std::min(width / body_width, height / body_height);
  // Whole steps keep the LCD's pixels square and equal; below 1:1 there is no choice.
  const float scale = fit >= 1 ? std::floor(fit) : std::max(fit, 0.05f);
  // Labels are rendered for one scale; dragging the size below 1:1 makes many.
  if (scale != scale_) labels_.clear();
  scale_ = scale;
  ox_ = std::round((width - body_width * scale_) / 2);
  oy_ = std::round((height - body_height * scale_) / 2);
}

// A fan: each outline edge makes a triangle with the centre, so the centre must see the whole
// outline, as in a convex shape. SDL blends between the vertex colours, which follow y: with top_y
// 10 and bottom_y 30, y 15 is a quarter of the way, and a channel going from 100 to 200 becomes
// 125.
void Painter::fill_shape(const std::vector<SDL_FPoint>& outline, SDL_FPoint centre, Color top,
                         Color bottom, float top_y, float bottom_y) {
  auto color_at = [&](float y) {
    // A shape without height takes the top colour instead of dividing by zero.
    const float t = bottom_y > top_y ? std::clamp((y - top_y) / (bottom_y - top_y), 0.f, 1.f) : 0.f;
    auto mix = [t](Uint8 a, Uint8 b) { return static_cast<Uint8>(a + (b - a) * t); };
    return SDL_Color{mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b),
                     mix(top.a, bottom.a)};
  };
  std::vector<SDL_Vertex> vertices;
  vertices.reserve(outline.size() * 3);
  const SDL_Vertex middle{at(centre.x, centre.y), color_at(centre.y), {0, 0}};
  for (std::size_t i = 0; i < outline.size(); ++i) {
    const SDL_FPoint& a = outline[i];
    // The index wraps so that the last point joins the first and closes the outline.
    const SDL_FPoint& b = outline[(i + 1) % outline.size()];
    vertices.push_back(middle);
    vertices.push_back({at(a.x, a.y), color_at(a.y), {0, 0}});
    vertices.push_back({at(b.x, b.y), color_at(b.y), {0, 0}});
  }
  SDL_RenderGeometry(renderer_, nullptr, vertices.data(), static_cast<int>(vertices.size()),
                     nullptr, 0);
}

void Painter::rounded_rect(float x, float y, float w, float h, float r, Color top,
                           Color bottom) {
  // A radius over half the shorter side would make the corners overlap.
  r = std::min({r, w / 2, h / 2});
  const int n = segments_for(r * scale_) / 4 + 2;
  std::vector<SDL_FPoint> outline;
  // Centre and start angle of each corner's arc. As y grows downwards, the angles run clockwise
  // from the top right; the straight sides come from joining one arc's end to the next one's
  // start.
  const float corners[4][3] = {{x + w - r, y + r, -90}, {x + w - r, y + h - r, 0},
                               {x + r, y + h - r, 90}, {x + r, y + r, 180}};
  for (const auto& corner : corners) {
    for (int i = 0; i <= n; ++i) {
      const float angle = static_cast<float>((corner[2] + 90.0 * i / n) * M_PI / 180.0);
      outline.push_back({corner[0] + r * std::cos(angle), corner[1] + r * std::sin(angle)});
    }
  }
  fill_shape(outline, {x + w / 2, y + h / 2}, top, bottom, y, y + h);
}

void Painter::circle(float cx, float cy, float r, Color top, Color bottom) {
  const int n = segments_for(r * scale_);
  std::vector<SDL_FPoint> outline;
  for (int i = 0; i < n; ++i) {
    const float angle = static_cast<float>(2 * M_PI * i / n);
    outline.push_back({cx + r * std::cos(angle), cy + r * std::sin(angle)});
  }
  fill_shape(outline, {cx, cy}, top, bottom, cy - r, cy + r);
}

void Painter::ring_quarter(float cx, float cy, float inner, float outer, float from, float to,
                           Color color) {
  const int n = segments_for(outer * scale_) / 4 + 2;
  const SDL_Color c{color.r, color.g, color.b, color.a};
  std::vector<SDL_Vertex> vertices;
  for (int i = 0; i < n; ++i) {
    const float a0 = static_cast<float>((from + (to - from) * i / n) * M_PI / 180.0);
    const float a1 = static_cast<float>((from + (to - from) * (i + 1) / n) * M_PI / 180.0);
    const SDL_FPoint p0 = at(cx + inner * std::cos(a0), cy + inner * std::sin(a0));
    const SDL_FPoint p1 = at(cx + outer * std::cos(a0), cy + outer * std::sin(a0));
    const SDL_FPoint p2 = at(cx + outer * std::cos(a1), cy + outer * std::sin(a1));
    const SDL_FPoint p3 = at(cx + inner * std::cos(a1), cy + inner * std::sin(a1));
    for (const SDL_FPoint& p : {p0, p1, p2, p0, p2, p3}) vertices.push_back({p, c, {0, 0}});
  }
  SDL_RenderGeometry(renderer_, nullptr, vertices.data(), static_cast<int>(vertices.size()),
                     nullptr, 0);
}

void Painter::glow(float cx, float cy, float r, Color centre) {
  const int n = segments_for(r * scale_);
  const SDL_Color inner{centre.r, centre.g, centre.b, centre.a};
  // The rim keeps the colour and drops only the alpha, so the glow fades without turning dark.
  const SDL_Color outer{centre.r, centre.g, centre.b, 0};
  std::vector<SDL_Vertex> vertices;
  for (int i = 0; i < n; ++i) {
    const float a0 = static_cast<float>(2 * M_PI * i / n);
    const float a1 = static_cast<float>(2 * M_PI * (i + 1) / n);
    vertices.push_back({at(cx, cy), inner, {0, 0}});
    vertices.push_back({at(cx + r * std::cos(a0), cy + r * std::sin(a0)), outer, {0, 0}});
    vertices.push_back({at(cx + r * std::cos(a1), cy + r * std::sin(a1)), outer, {0, 0}});
  }
  SDL_RenderGeometry(renderer_, nullptr, vertices.data(), static_cast<int>(vertices.size()),
                     nullptr, 0);
}

void Painter::triangle(SDL_FPoint a, SDL_FPoint b, SDL_FPoint c, Color color) {
  const SDL_Color k{color.r, color.g, color.b, color.a};
  const SDL_Vertex vertices[3] = {{at(a.x, a.y), k, {0, 0}}, {at(b.x, b.y), k, {0, 0}},
                                  {at(c.x, c.y), k, {0, 0}}};
  SDL_RenderGeometry(renderer_, nullptr, vertices, 3, nullptr, 0);
}

void Painter::line(float x0, float y0, float x1, float y1, float width, Color color) {
  const float dx = x1 - x0;
  const float dy = y1 - y0;
  const float length = std::sqrt(dx * dx + dy * dy);
  if (length <= 0) return;
  // Half the width goes to each side along the normal: a level line from x 0 to 10 with width 2
  // gives nx 0 and ny 1.
  const float nx = -dy / length * width / 2;
  const float ny = dx / length * width / 2;
  triangle({x0 + nx, y0 + ny}, {x1 + nx, y1 + ny}, {x1 - nx, y1 - ny}, color);
  triangle({x0 + nx, y0 + ny}, {x1 - nx, y1 - ny}, {x0 - nx, y0 - ny}, color);
}

// Colour is no part of the key, since label() tints the white texture. A texture that could not be
// made is kept as null too, so it is not tried again until the labels are cleared.
const Painter::Label& Painter::label_texture(const std::string& text, int pixels) {
  auto key = std::make_pair(text, pixels);
  auto it = labels_.find(key);
  if (it != labels_.end()) return it->second;
  const LabelBitmap bitmap = font_.render(text, pixels);
  Label made;
  made.width = bitmap.width;
  made.height = bitmap.height;
  made.texture.reset(SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                       SDL_TEXTUREACCESS_STATIC, bitmap.width, bitmap.height));
  if (made.texture) {
    std::vector<Uint32> pixels_argb(bitmap.coverage.size());
    for (std::size_t i = 0; i < pixels_argb.size(); ++i) {
      // Coverage becomes the alpha over white: 128 gives 0x80FFFFFF.
      pixels_argb[i] = (static_cast<Uint32>(bitmap.coverage[i]) << 24) | 0x00FFFFFFu;
    }
    SDL_UpdateTexture(made.texture.get(), nullptr, pixels_argb.data(), bitmap.width * 4);
    SDL_SetTextureBlendMode(made.texture.get(), SDL_BLENDMODE_BLEND);
  }
  return labels_.emplace(key, std::move(made)).first->second;
}

void Painter::label(const std::string& text, float cx, float cy, float size, Color color) {
  if (!font_.loaded() || text.empty()) return;
  const int pixels = std::max(4, static_cast<int>(std::lround(size * scale_)));
  const Label& made = label_texture(text, pixels);
  if (!made.texture) return;
  // Set at each draw, because labels of several colours can share one texture.
  SDL_SetTextureColorMod(made.texture.get(), color.r, color.g, color.b);
  SDL_SetTextureAlphaMod(made.texture.get(), color.a);
  const SDL_FPoint centre = at(cx, cy);
  const SDL_Rect where{static_cast<int>(std::lround(centre.x - made.width / 2.f)),
                       static_cast<int>(std::lround(centre.y - made.height / 2.f)), made.width,
                       made.height};
  SDL_RenderCopy(renderer_, made.texture.get(), nullptr, &where);
}

}  // namespace sim
