/*
 * Stands in for the graphics service: the drawing, colour, font and port functions append a line
 * to a log instead of drawing, and report success. GMNSetPoint and GMNSetRectangle log nothing and
 * just fill the caller's struct, whose values appear in the line of the draw call that uses it.
 * The log, the drawn texts, the port size and the font size are shared by the whole test program,
 * so a test clears the log right before the code it looks at.
 */
#include "tests/screen/gmn_recorder.h"

#include "platform/gmn.h"

namespace recorder {
namespace {
std::vector<std::string> log;
std::vector<DrawnText> drawn;
std::int32_t port_width = 288, port_height = 216;
// The size last given to GMNSetFont, handed back by GMNGetFont. clear() leaves it alone, so it
// carries over from one test to the next.
std::int32_t font_size = 24;

void add(const std::string& call) { log.push_back(call); }
std::string n(std::int64_t value) { return std::to_string(value); }
}  // namespace

void clear() {
  log.clear();
  drawn.clear();
}
void set_port_size(std::int32_t width, std::int32_t height) {
  port_width = width;
  port_height = height;
}
// A reference to the live log: later calls show up in it and clear() empties it.
const std::vector<std::string>& calls() { return log; }
const std::vector<DrawnText>& texts() { return drawn; }

}  // namespace recorder

using recorder::add;
using recorder::n;

extern "C" {

GMNPort GMNGetDisplayPort(void) {
  add("GetDisplayPort");
  return recorder::kPort;
}
int GMNCreateSettings(int32_t flags, GMNSettings* settings) {
  add("CreateSettings " + n(flags));
  *settings = recorder::kSettings;
  return 0;
}
int GMNDestroySettings(GMNSettings settings) {
  add("DestroySettings " + n(settings));
  return 0;
}
int GMNSetColor(GMNSettings settings, int32_t slot, const GMNColor* c) {
  add("SetColor " + n(settings) + " " + n(slot) + " " + n(c->kind) + ":" + n(c->red) + "," +
      n(c->green) + "," + n(c->blue) + "," + n(c->reserved));
  return 0;
}
int GMNGetPortDimensions(GMNPort port, GMNDimensions* dimensions) {
  add("GetPortDimensions " + n(port));
  dimensions->width = recorder::port_width;
  dimensions->height = recorder::port_height;
  return 0;
}
int GMNSetRectangle(GMNRectangle* r, int32_t x, int32_t y, int32_t width, int32_t height) {
  *r = {x, y, width, height};
  return 0;
}
int GMNDrawRectangle(GMNPort port, GMNSettings settings, int32_t foreground,
                     int32_t background, const GMNRectangle* r) {
  add("DrawRectangle " + n(port) + " " + n(settings) + " " + n(foreground) + " " +
      n(background) + " " + n(r->x) + "," + n(r->y) + "," + n(r->width) + "," +
      n(r->height));
  return 0;
}
int GMNGetFont(GMNSettings settings, GMNFont* font, int32_t* size) {
  add("GetFont " + n(settings));
  *font = recorder::kFont;
  *size = recorder::font_size;
  return 0;
}
int GMNSetFont(GMNSettings settings, GMNFont font, int32_t size) {
  add("SetFont " + n(settings) + " " + n(font) + " " + n(size));
  recorder::font_size = size;
  return 0;
}
int GMNSetPoint(GMNPoint* point, int32_t x, int32_t y) {
  *point = {x, y};
  return 0;
}
int GMNDrawText(GMNPort port, GMNSettings settings, int32_t foreground, int32_t background,
                const char* text, int32_t length, const GMNPoint* point, int32_t flags) {
  // Takes exactly `length` bytes without looking for a terminating zero, so a wrong length shows
  // in the log.
  const std::string bytes(text, static_cast<std::size_t>(length));
  add("DrawText " + n(port) + " " + n(settings) + " " + n(foreground) + " " + n(background) +
      " \"" + bytes + "\" " + n(length) + " " + n(point->x) + "," + n(point->y) + " " +
      n(flags));
  // The bytes are a copy, but the address is the caller's own pointer, kept for comparing and not
  // for reading later.
  recorder::drawn.push_back({foreground, background, point->x, point->y, bytes, text});
  return 0;
}
int GMNUpdateDisplayPort(void) {
  add("UpdateDisplayPort");
  return 0;
}

}  // extern "C"
