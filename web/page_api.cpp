// The page's side of the module: one session of the simulator at a time, driven by the
// page's JavaScript (web/page/page.js) through the functions below. Between calls the
// application's fiber waits for events or pauses; plenvik_web_run lets it go on. A call
// that lets a fiber run returns to JavaScript before it has finished (ASYNCIFY unwinds
// it), so every function leaves its result for plenvik_web_number or plenvik_web_text.
#include <emscripten.h>

#include <chrono>
#include <cinttypes>
#include <cstring>
#include <cstdio>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "host/clock.h"
#include "host/devices.h"
#include "host/display.h"
#include "host/web/threads.h"
#include "sim/options.h"
#include "sim/run/files.h"
#include "sim/run/harness.h"
#include "sim/run/report.h"
#include "sim/run/session.h"
#include "sim/run/trace.h"
#include "sim/script/lines.h"
#include "sim/script/script.h"
#include "sim/window/camera_back.h"
#include "sim/window/recorder.h"

EM_JS(void, plenvik_line, (const char* hook, const char* line), {
  const f = Module[UTF8ToString(hook)];
  if (f) f(UTF8ToString(line));
});

namespace {

// A device of the page's file system that hands what is written to the page, which keeps
// the session's script (web/page/page.js).
constexpr const char* kSessionScript = "plenvik-session.script";

// Whole lines to one of the page's hooks.
class LineBuffer : public std::streambuf {
 public:
  explicit LineBuffer(const char* hook) : hook_(hook) {}
  bool muted = false;  // lines are dropped

 protected:
  int overflow(int c) override {
    if (c == traits_type::eof()) return 0;
    if (c == '\n') {
      if (!muted) plenvik_line(hook_, line_.c_str());
      line_.clear();
    } else {
      line_ += static_cast<char>(c);
    }
    return c;
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    for (std::streamsize i = 0; i < count; ++i) overflow(static_cast<unsigned char>(text[i]));
    return count;
  }

 private:
  const char* hook_;
  std::string line_;
};

struct Page {
  LineBuffer trace_lines{"plenvikTrace"};
  LineBuffer output_lines{"plenvikOutput"};
  LineBuffer note_lines{"plenvikNote"};
  std::ostream trace{&trace_lines};
  std::ostream output{&output_lines};
  std::ostream notes{&note_lines};
  std::unique_ptr<sim::Session> session;
  std::unique_ptr<sim::Recorder> recorder;
  std::string product;
  std::uint32_t firmware = host::product::kDefaultFirmware;
  bool started = false;  // the application has enabled the LCD since its start
  std::chrono::steady_clock::time_point opened = std::chrono::steady_clock::now();
  std::string text;     // the last call's result, for plenvik_web_text
  double number = 0;    // the last call's result, for plenvik_web_number
  std::vector<std::uint32_t> rgba;  // the LCD for the canvas, a pixel a word
  host::Image shown;  // the LCD as plenvik_web_lcd last gave it
};

Page& page() {
  static Page instance;
  return instance;
}

void answer(std::string text) { page().text = std::move(text); }
void answer(double number) { page().number = number; }

// Ends the running session at once, unseen: its pauses are cut short, then the exit key.
void stop_session() {
  Page& p = page();
  if (!p.session) return;
  host::clock::interrupt();
  std::string why;
  for (LineBuffer* lines : {&p.trace_lines, &p.output_lines, &p.note_lines}) lines->muted = true;
  p.session->stop(&why);
  p.session.reset();
  for (LineBuffer* lines : {&p.trace_lines, &p.output_lines, &p.note_lines}) lines->muted = false;
}

int start_session(bool real_time) {
  Page& p = page();
  stop_session();
  std::string why;
  if (!sim::ensure_font("", &why)) {
    p.notes << "plenvik: " << why << '\n';
    return sim::kExitTrouble;
  }
  sim::SessionOptions options;
  options.host.product = p.product;
  options.host.firmware = p.firmware;
  options.host.real_time = real_time;
  options.trace = &p.trace;
  options.output = &p.output;
  options.notes = &p.notes;
  p.session = std::make_unique<sim::Session>(options);
  p.started = false;
  if (!p.session->start(&why)) {
    p.notes << "plenvik: " << why << '\n';
    p.session.reset();
    return sim::kExitTrouble;
  }
  p.recorder = std::make_unique<sim::Recorder>();
  if (!p.recorder->open(kSessionScript, sim::Recorder::Clock::now(), &why)) p.recorder.reset();
  return sim::kExitOk;
}

bool pausing() { return host::web::run_ready().wake_ms >= 0; }

// Whether two rows of pixels are equal, 8 bytes at a time: the C library's memcmp here
// goes byte by byte, and the page compares the whole LCD after every update.
bool same_row(const std::uint8_t* a, const std::uint8_t* b, std::size_t bytes) {
  std::size_t i = 0;
  for (; i + 8 <= bytes; i += 8) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) return false;
  }
  return std::memcmp(a + i, b + i, bytes - i) == 0;
}

}  // namespace

extern "C" {

// Starts the application afresh, on the real clock or the virtual one, as the camera
// `product` ("" for the default) with `firmware` ("" for the default, else as --firmware).
EMSCRIPTEN_KEEPALIVE void plenvik_web_start(int real_time, const char* product,
                                            const char* firmware) {
  Page& p = page();
  p.product = *product ? product : host::product::kDefaultName;
  p.firmware = host::product::kDefaultFirmware;
  std::string why;
  if (*firmware && !sim::parse_firmware(firmware, &p.firmware, &why)) {
    p.notes << "plenvik: firmware: " << why << '\n';
    return answer(sim::kExitUsage);
  }
  answer(start_session(real_time != 0));
}

// Lets the application run until it waits for events; the milliseconds until its pause
// ends when it is pausing, else -1.
EMSCRIPTEN_KEEPALIVE void plenvik_web_run() {
  const host::web::Pending pending = host::web::run_ready();
  answer(pending.wake_ms < 0 ? -1 : std::max(0.0, pending.wake_ms - host::web::now_ms()));
}

// One of the person's actions: 0 press `value`, 1 release `value`, 2 type the character
// `value`. Returns 0 once done, 1 while the application is pausing (try again later).
EMSCRIPTEN_KEEPALIVE void plenvik_web_act(int kind, int value) {
  Page& p = page();
  answer(0);
  if (!p.session) return;
  if (pausing()) return answer(1);
  sim::Command command;
  command.file = "page";
  if (kind == 2) {
    command.kind = sim::CommandKind::Type;
    command.word = "type";
    command.text = std::string(1, static_cast<char>(value));
  } else {
    command.kind = kind == 0 ? sim::CommandKind::Press : sim::CommandKind::Release;
    command.word = kind == 0 ? "press" : "release";
    command.key = value;
  }
  const auto when = sim::Recorder::Clock::now();
  p.session->execute(command);
  if (p.recorder) p.recorder->event(sim::recorded_line(command), when);
}

// Plays `text` as an event script from a fresh start on the virtual clock; with `end`
// the exit key is pressed at its end, as plenvik --headless does. The exit status.
EMSCRIPTEN_KEEPALIVE void plenvik_web_play(const char* text, int end) {
  Page& p = page();
  sim::Script script;
  std::string error;
  std::istringstream in(text);
  if (!sim::parse_script(in, "script", &script, &error) ||
      !sim::check_files(script, host::display::kDefaultWidth, host::display::kDefaultHeight,
                        &error)) {
    p.notes << "plenvik: " << error << '\n';
    return answer(sim::kExitUsage);
  }
  const int started = start_session(false);
  if (started != sim::kExitOk) return answer(started);
  for (const sim::Command& command : script.commands) {
    if (p.recorder) p.recorder->event(sim::recorded_line(command), sim::Recorder::Clock::now());
  }
  const int status = p.session->run(script, &error);
  if (status != sim::kExitOk) p.notes << "plenvik: " << error << '\n';
  if (end && !p.session->stop(&error)) {
    p.notes << "plenvik: " << error << '\n';
    return answer(sim::kExitTrouble);
  }
  answer(status);
}

// What the page shows besides the LCD, as kStatusFields numbers whose address is the
// result (numbers, not text: the page asks after every record): started (the LCD has
// been enabled since the start), LCD on, ended, display updates, main screen drawn, real
// clock, records traced; then for each LED its colour (0 off, 1 green, 2 amber),
// whether it blinks and whether it is lit now.
constexpr int kStatusFields = 7 + 4 * 3;
EMSCRIPTEN_KEEPALIVE void plenvik_web_status() {
  Page& p = page();
  const bool lcd = host::lcd::enabled();
  const std::uint64_t updates = host::display::update_count();
  // The start-up screen comes after the LCD is enabled.
  if (lcd || updates >= 2) p.started = true;
  static double status[kStatusFields];
  double* field = status;
  *field++ = p.started;
  *field++ = lcd;
  *field++ = !p.session || p.session->ended();
  *field++ = static_cast<double>(updates);
  *field++ = updates >= 3;
  *field++ = host::clock::mode() == host::clock::Mode::Real;
  *field++ = static_cast<double>(p.session ? p.session->traced() : 0);
  const auto now = std::chrono::steady_clock::now() - p.opened;
  for (const host::leds::Led& led : host::leds::state()) {
    const host::leds::Look look = host::leds::look(led);
    *field++ = look.colour == host::leds::Colour::Green ? 1 : look.colour == host::leds::Colour::Amber ? 2 : 0;
    *field++ = look.colour != host::leds::Colour::Off && look.blink != host::leds::Blink::Steady;
    *field++ = host::leds::lit(look, now);
  }
  answer(static_cast<double>(reinterpret_cast<std::uintptr_t>(status)));
}

// The LCD as RGBA, 4 bytes a pixel, as plenvik --screenshot would write it: its address
// as the number, and as the text the rows that changed since the last call ("top
// bottom", bottom exclusive; equal when none did).
EMSCRIPTEN_KEEPALIVE void plenvik_web_lcd() {
  Page& p = page();
  host::Image image = host::display::lcd_image();
  const std::size_t row = static_cast<std::size_t>(image.width) * 3;
  const bool fresh = p.shown.width != image.width || p.shown.height != image.height;
  int top = 0;
  int bottom = fresh ? image.height : 0;
  if (!fresh) {
    while (top < image.height && same_row(&image.rgb[top * row], &p.shown.rgb[top * row], row)) ++top;
    bottom = image.height;
    while (bottom > top &&
           same_row(&image.rgb[(bottom - 1) * row], &p.shown.rgb[(bottom - 1) * row], row)) {
      --bottom;
    }
  }
  p.rgba.resize(static_cast<std::size_t>(image.width) * image.height);
  const std::uint8_t* rgb = image.rgb.data();
  for (std::size_t i = static_cast<std::size_t>(top) * image.width;
       i < static_cast<std::size_t>(bottom) * image.width; ++i) {
    // Little-endian: R, G, B, then an opaque alpha, in one store.
    p.rgba[i] = 0xff000000u | static_cast<std::uint32_t>(rgb[3 * i + 2]) << 16 |
                static_cast<std::uint32_t>(rgb[3 * i + 1]) << 8 | rgb[3 * i];
  }
  p.shown = std::move(image);
  answer(static_cast<double>(reinterpret_cast<std::uintptr_t>(p.rgba.data())));
  answer(std::to_string(top) + " " + std::to_string(bottom));
}

// The LCD's hash as the script command `hash` prints it.
EMSCRIPTEN_KEEPALIVE void plenvik_web_hash() {
  if (page().session && !pausing()) page().session->settle();
  answer(sim::hash_text(sim::image_hash(host::display::lcd_image())));
}

// The state as the script command `state` prints it, after the trace's "seq".
EMSCRIPTEN_KEEPALIVE void plenvik_web_state() {
  Page& p = page();
  if (!p.session) return answer(std::string("{}"));
  if (!pausing()) p.session->settle();
  const std::string state = sim::state_line(sim::take_snapshot(), p.session->ended());
  answer("{\"seq\":" + std::to_string(p.session->traced()) + "," + state.substr(1));
}

// The code of the button at body point (x, y), or 0.
EMSCRIPTEN_KEEPALIVE void plenvik_web_button_at(double x, double y) {
  const sim::camera::Button* button =
      sim::camera::button_at(static_cast<float>(x), static_cast<float>(y));
  answer(button ? button->code : 0);
}

// Where everything is on the camera's back, in body units, as the window draws it.
EMSCRIPTEN_KEEPALIVE void plenvik_web_layout() {
  namespace camera = sim::camera;
  std::ostringstream out;
  out << "{\"body\":{\"width\":" << camera::kBodyWidth << ",\"height\":" << camera::kBodyHeight
      << "},\"lcd\":{\"x\":" << camera::kLcdX << ",\"y\":" << camera::kLcdY
      << ",\"width\":" << camera::kLcdWidth << ",\"height\":" << camera::kLcdHeight
      << "},\"leds\":{\"x0\":" << camera::kLedX0 << ",\"step\":" << camera::kLedStep
      << ",\"y\":" << camera::kLedY << ",\"radius\":" << camera::kLedRadius
      << "},\"pad\":{\"x\":" << camera::kPadX << ",\"y\":" << camera::kPadY
      << ",\"outer\":" << camera::kPadOuter << ",\"inner\":" << camera::kPadInner
      << "},\"buttons\":[";
  const char* shapes[] = {"circle", "pill", "pad-up", "pad-left", "pad-right", "pad-down"};
  bool first = true;
  for (const camera::Button& b : camera::kButtons) {
    out << (first ? "" : ",") << "{\"code\":" << b.code << ",\"name\":\"" << b.name
        << "\",\"label\":\"" << b.label << "\",\"shape\":\""
        << shapes[static_cast<int>(b.shape)] << "\",\"cx\":" << b.cx << ",\"cy\":" << b.cy
        << ",\"w\":" << b.w << ",\"h\":" << b.h << "}";
    first = false;
  }
  out << "]}";
  answer(out.str());
}

// The last call's result.
EMSCRIPTEN_KEEPALIVE double plenvik_web_number() { return page().number; }
EMSCRIPTEN_KEEPALIVE const char* plenvik_web_text() { return page().text.c_str(); }

}  // extern "C"
