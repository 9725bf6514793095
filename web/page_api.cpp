// The page's side of the module: one session of the simulator at a time, driven by the
// page's JavaScript (web/page/page.js) through the functions below. Between calls the
// application's fiber waits for events or pauses; plenvik_web_run lets it go on. A call
// that lets a fiber run returns to JavaScript before it has finished (ASYNCIFY unwinds
// it), so every function leaves its result for plenvik_web_number or plenvik_web_text,
// and those that let it run refresh the view (plenvik_web_view) of what the page shows.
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
#include "sim/camera/back.h"
#include "sim/camera/recorder.h"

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

// Text kept for the page to take when it asks (plenvik_web_trace): a trace line a call
// from the module to JavaScript would cost more than the line.
class TextBuffer : public std::streambuf {
 public:
  bool muted = false;  // text is dropped
  std::string text;

 protected:
  int overflow(int c) override {
    if (c != traits_type::eof() && !muted) text += static_cast<char>(c);
    return c;
  }
  std::streamsize xsputn(const char* chars, std::streamsize count) override {
    if (!muted) text.append(chars, static_cast<std::size_t>(count));
    return count;
  }
};

struct Page {
  TextBuffer trace_lines;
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
  int lcd_width = 0;
  int lcd_shown = -1;  // whether `rgba` shows the LCD on (1) or dark (0); -1: not yet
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
  for (LineBuffer* lines : {&p.output_lines, &p.note_lines}) lines->muted = true;
  p.trace_lines.muted = true;
  p.session->stop(&why);
  p.session.reset();
  for (LineBuffer* lines : {&p.output_lines, &p.note_lines}) lines->muted = false;
  p.trace_lines.muted = false;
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
  p.trace_lines.text.clear();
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

// What the page shows, refreshed by every call that lets the application run: see
// web/page/page.js (kView) for the fields.
constexpr int kStatusFields = 7 + 4 * 3;
constexpr int kViewAct = 0;       // plenvik_web_act: 0 done, 1 the application is pausing
constexpr int kViewWake = 1;      // milliseconds until a pause ends, else -1
constexpr int kViewStatus = 2;    // kStatusFields numbers, as in fill_status
constexpr int kViewChanged = kViewStatus + kStatusFields;  // left, top, right, bottom
constexpr int kViewPixels = kViewChanged + 4;              // the address of the RGBA LCD
constexpr int kViewTrace = kViewPixels + 1;                // bytes of trace to take
constexpr int kViewFields = kViewTrace + 1;
double view[kViewFields];

// started (the LCD has been enabled since the start), LCD on, ended, display updates,
// main screen drawn, real clock, records traced; then for each LED its colour (0 off,
// 1 green, 2 amber), whether it blinks and whether it is lit now.
void fill_status(double* field) {
  Page& p = page();
  const bool lcd = host::lcd::enabled();
  const std::uint64_t updates = host::display::update_count();
  // The start-up screen comes after the LCD is enabled.
  if (lcd || updates >= 2) p.started = true;
  *field++ = p.started;
  *field++ = lcd;
  *field++ = !p.session || p.session->ended();
  *field++ = static_cast<double>(updates);
  *field++ = updates >= 3;
  *field++ = host::clock::mode() == host::clock::Mode::Real;
  *field++ = static_cast<double>(p.session ? p.session->traced() : 0);
  // The clock is read only for a blinking LED: from the module that costs a call out.
  std::chrono::steady_clock::duration since_open{};
  bool clock_read = false;
  for (const host::leds::Led& led : host::leds::state()) {
    const host::leds::Look look = host::leds::look(led);
    const bool blinks = look.colour != host::leds::Colour::Off && look.blink != host::leds::Blink::Steady;
    if (blinks && !clock_read) {
      since_open = std::chrono::steady_clock::now() - p.opened;
      clock_read = true;
    }
    *field++ = look.colour == host::leds::Colour::Green ? 1 : look.colour == host::leds::Colour::Amber ? 2 : 0;
    *field++ = blinks;
    *field++ = host::leds::lit(look, since_open);
  }
}

// Brings the canvas's RGBA copy of the LCD (as plenvik --screenshot would write it) up to
// date where the LCD changed, and tells where that was.
void fill_lcd(double* field) {
  Page& p = page();
  const bool on = host::lcd::enabled();
  host::Bounds shown;
  host::display::take_front_changes(
      [&](const std::uint8_t* rgb, int width, int height, host::Bounds changed) {
        const std::size_t pixels = static_cast<std::size_t>(width) * height;
        if (p.rgba.size() != pixels || p.lcd_width != width || p.lcd_shown != on) {
          p.rgba.resize(pixels);
          p.lcd_width = width;
          p.lcd_shown = on;
          changed = {0, 0, width, height};
        } else if (!on) {
          return;  // dark stays dark; the LCD is drawn in full when it comes on
        }
        shown = changed;
        for (int y = changed.top; y < changed.bottom; ++y) {
          std::uint32_t* out = &p.rgba[static_cast<std::size_t>(y) * width];
          const std::uint8_t* in = &rgb[static_cast<std::size_t>(y) * width * 3];
          for (int x = changed.left; x < changed.right; ++x) {
            // Little-endian: R, G, B, then an opaque alpha, in one store.
            out[x] = on ? 0xff000000u | static_cast<std::uint32_t>(in[3 * x + 2]) << 16 |
                              static_cast<std::uint32_t>(in[3 * x + 1]) << 8 | in[3 * x]
                        : 0xff000000u;
          }
        }
      });
  *field++ = shown.left;
  *field++ = shown.top;
  *field++ = shown.right;
  *field++ = shown.bottom;
  *field = static_cast<double>(reinterpret_cast<std::uintptr_t>(p.rgba.data()));
}

// Lets the application run until it waits for events, then fills the view.
void run_and_fill(int acted) {
  const host::web::Pending pending = host::web::run_ready();
  view[kViewAct] = acted;
  view[kViewWake] = pending.wake_ms < 0 ? -1 : std::max(0.0, pending.wake_ms - host::web::now_ms());
  fill_status(&view[kViewStatus]);
  fill_lcd(&view[kViewChanged]);
  view[kViewTrace] = static_cast<double>(page().trace_lines.text.size());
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

// The address of the view (see kViewFields), which the calls below refresh.
EMSCRIPTEN_KEEPALIVE double* plenvik_web_view() { return view; }

// Lets the application run until it waits for events.
EMSCRIPTEN_KEEPALIVE void plenvik_web_run() { run_and_fill(0); }

// One of the person's actions: 0 press `value`, 1 release `value`, 2 type the character
// `value`, then runs as plenvik_web_run does. The view's kViewAct is 0 once done, 1 while
// the application is pausing (try again later).
EMSCRIPTEN_KEEPALIVE void plenvik_web_act(int kind, int value) {
  Page& p = page();
  if (!p.session) return run_and_fill(0);
  if (pausing()) return run_and_fill(1);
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
  run_and_fill(0);
}

// The trace lines written since the last call, each ending in a newline.
EMSCRIPTEN_KEEPALIVE void plenvik_web_trace() {
  std::string& text = page().trace_lines.text;
  answer(std::move(text));
  text.clear();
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
