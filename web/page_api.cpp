// The page's side of the module: one session of the simulator at a time, driven by the
// page's JavaScript (web/page/page.js) through the functions below. The page hands over
// its raw events (keys with their key and code, pointers with their body point, the
// focus lost); the camera's key map, input rules, layout, colours and title words
// (sim/camera) decide what they do and what is shown. Between calls the application's
// fiber waits for events or pauses; plenvik_web_run lets it go on. A call that lets a
// fiber run returns to JavaScript before it has finished (ASYNCIFY unwinds it), so every
// function leaves its result for plenvik_web_number or plenvik_web_text, and those that
// let it run refresh the view (plenvik_web_view) of what the page shows. A watched script
// is played a step a call (plenvik_web_watch_step), the page's timer setting the pace.
#include <emscripten.h>

#include <array>
#include <chrono>
#include <cinttypes>
#include <cstring>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "host/clock.h"
#include "host/devices.h"
#include "host/display.h"
#include "host/web/threads.h"
#include "sim/capture/show.h"
#include "sim/run/files.h"
#include "sim/run/harness.h"
#include "sim/run/host_config.h"
#include "sim/run/player.h"
#include "sim/run/report.h"
#include "sim/run/session.h"
#include "sim/run/trace.h"
#include "sim/script/lines.h"
#include "sim/script/script.h"
#include "sim/camera/back.h"
#include "sim/camera/colors.h"
#include "sim/camera/input.h"
#include "sim/camera/keymap.h"
#include "sim/camera/recorder.h"
#include "sim/camera/status.h"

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
  std::chrono::steady_clock::time_point opened = std::chrono::steady_clock::now();
  std::deque<sim::camera::Act> acts;  // the person's, waiting for the application
  bool screenshot = false;            // the person asked for the LCD as a file
  std::string status_shown;           // plenvik_web_status's last answer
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

void queue_act(const sim::camera::Act& act) {
  if (act.kind != sim::camera::Act::Do) {
    page().acts.push_back(act);
  } else if (act.action == sim::camera::Action::Screenshot) {
    page().screenshot = true;  // the page's own download, at once
  }
}

sim::camera::Input& input() {
  static sim::camera::Input instance(queue_act);
  return instance;
}

void forget_watch();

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
  forget_watch();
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
  p.acts.clear();
  input().forget();
  p.status_shown.clear();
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

// A script watched: played a step at a time (each press, release, tap, raw and each
// character of a `type`, with the commands that follow it up to the next step) as the
// page's timer, or its Step button, asks.
class Watch : public sim::PlayerHook {
 public:
  explicit Watch(sim::Script parsed) : script(std::move(parsed)), commands_(script, true) {}

  sim::Script script;
  bool end = false;  // the exit key at its end, as a headless run presses it
  bool done = false;
  int line = 0;      // the line of the step last played, or of the command that stopped it

  // Plays the next step; at the script's end `done`, with the exit status.
  int step() {
    Page& p = page();
    stepped_ = false;
    held_back_ = false;
    std::string message;
    // `show` draws into the page's output, as plain text: the page has no terminal.
    sim::ShowHook show(*p.session, &p.output, sim::terminal::Style{});
    const int status =
        sim::play(*p.session, source_, noted_end_ ? nullptr : &p.notes, {this, &show}, &message);
    if (held_back_) return sim::kExitOk;
    done = true;
    if (status != sim::kExitOk) p.notes << "plenvik: " << message << '\n';
    std::string why;
    if (end && !p.session->stop(&why)) {
      p.notes << "plenvik: " << why << '\n';
      return sim::kExitTrouble;
    }
    return status;
  }

  bool before(const sim::Command& command, std::string_view) override {
    if (!sim::is_event(command.kind)) return true;
    // The next step's event waits for the next call.
    if (stepped_) {
      source_.hold(command);
      held_back_ = true;
      return false;
    }
    stepped_ = true;
    line = command.line;
    Page& p = page();
    if (p.recorder && !p.session->ended()) {
      p.recorder->event(sim::recorded_line(command), sim::Recorder::Clock::now());
    }
    return true;
  }

  void after(const sim::Command& command, std::string_view, sim::Step step,
             const sim::Outcome&) override {
    Page& p = page();
    if (step == sim::Step::Dropped) noted_end_ = true;
    if (step == sim::Step::Stopped) line = command.line;
    if (!stepped_ && step != sim::Step::Stopped) line = command.line;
    if (p.recorder && sim::is_event(command.kind) && !p.session->ended()) {
      const sim::Snapshot s = sim::take_snapshot();
      p.recorder->after_step(s.text_view(), s.clear_on_next_number == 1);
    }
  }

 private:
  // The script's steps, with one taken and given back when it belongs to the next call.
  class Source : public sim::CommandSource {
   public:
    explicit Source(sim::StepCommands& steps) : steps_(steps) {}
    bool next(sim::Command* command, std::string* error) override {
      if (held_) {
        *command = std::move(*held_);
        held_.reset();
        return true;
      }
      return steps_.next(command, error);
    }
    void hold(const sim::Command& command) { held_ = command; }

   private:
    sim::StepCommands& steps_;
    std::optional<sim::Command> held_;
  };

  sim::StepCommands commands_;
  Source source_{commands_};
  bool stepped_ = false;
  bool held_back_ = false;
  bool noted_end_ = false;
};

std::unique_ptr<Watch>& watching() {
  static std::unique_ptr<Watch> instance;
  return instance;
}

void forget_watch() { watching().reset(); }

// A script the page plays, parsed and checked; false after its message on the notes.
bool parse_played(const char* text, const char* name, sim::Script* script) {
  std::string error;
  std::istringstream in(text);
  // A loaded file's errors name the file, as natively; a pasted script is "script".
  if (!sim::parse_script(in, *name ? name : "script", script, &error) ||
      !sim::check_files(*script, host::display::kDefaultWidth, host::display::kDefaultHeight,
                        &error)) {
    page().notes << "plenvik: " << error << '\n';
    return false;
  }
  return true;
}

// What the page shows, refreshed by every call that lets the application run: numbers,
// so that a press costs the page no call to read them. plenvik_web_camera tells the page
// where each field is.
struct View {
  double wake;         // milliseconds until a pause ends, else -1
  double blink;        // milliseconds until a blinking LED turns, else -1
  double status;       // 1 when plenvik_web_status would tell something new
  double main_screen;  // the main screen has been drawn
  double seq;          // records traced
  double trace;        // bytes of trace to take
  double left, top, right, bottom;  // where the LCD changed
  double pixels;       // the address of the RGBA LCD
  std::array<double, sim::camera::kButtons.size()> held;  // each button of the layout
};
View view;

// Milliseconds since the page opened; blinks count from there.
std::chrono::milliseconds since_open() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               page().opened);
}

bool any_blinks(const std::array<host::leds::Led, 4>& leds) {
  for (const host::leds::Led& led : leds) {
    const host::leds::Look look = host::leds::look(led);
    if (look.color != host::leds::Color::Off && look.blink != host::leds::Blink::Steady) return true;
  }
  return false;
}

bool ended() { return !page().session || page().session->ended(); }

// The title, whether the clock is real and each LED's look and light, as JSON.
std::string status_text() {
  sim::camera::Status status = sim::camera::status_now(false);
  status.ended = ended();
  const auto leds = host::leds::state();
  // The clock is read only for a blinking LED: from the module that costs a call out.
  const std::chrono::milliseconds since = any_blinks(leds) ? since_open() : std::chrono::milliseconds{};
  std::string text = "{\"title\":\"" + sim::camera::title(status) + "\",\"ended\":" +
                     (status.ended ? "true" : "false") + ",\"real_time\":" +
                     (host::clock::mode() == host::clock::Mode::Real ? "true" : "false") +
                     ",\"leds\":[";
  for (std::size_t i = 0; i < leds.size(); ++i) {
    const host::leds::Color color = host::leds::look(leds[i]).color;
    text += std::string(i ? "," : "") + "{\"color\":\"" +
            (color == host::leds::Color::Green ? "green"
             : color == host::leds::Color::Amber ? "amber"
                                                  : "off") +
            "\",\"lit\":" + (sim::camera::lit(leds[i], since) ? "true" : "false") + "}";
  }
  return text + "]}";
}

void fill_status() {
  const auto leds = host::leds::state();
  const bool blinks = !ended() && any_blinks(leds);
  view.blink = blinks ? sim::camera::next_blink_change(leds, since_open()) : -1;
  view.status = status_text() != page().status_shown;
  view.main_screen = host::display::update_count() >= 3;
  view.seq = static_cast<double>(page().session ? page().session->traced() : 0);
  for (std::size_t i = 0; i < sim::camera::kButtons.size(); ++i) {
    view.held[i] = input().is_held(sim::camera::kButtons[i].code);
  }
}

// Brings the canvas's RGBA copy of the LCD (as plenvik --screenshot would write it) up to
// date where the LCD changed, and tells where that was.
void fill_lcd() {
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
  view.left = shown.left;
  view.top = shown.top;
  view.right = shown.right;
  view.bottom = shown.bottom;
  view.pixels = static_cast<double>(reinterpret_cast<std::uintptr_t>(p.rgba.data()));
}

// One of the person's acts as the script command that does it.
sim::Command command_for(const sim::camera::Act& act) {
  if (act.kind == sim::camera::Act::Type) {
    return sim::Command::type(std::string(1, act.character), "page");
  }
  return act.kind == sim::camera::Act::Press ? sim::Command::press(act.code, "page")
                                             : sim::Command::release(act.code, "page");
}

// Lets the application run until it waits for events, handing it the person's acts in
// turn while it is not pausing, then fills the view.
void run_and_fill() {
  Page& p = page();
  host::web::Pending pending = host::web::run_ready();
  if (!p.session) p.acts.clear();
  while (!p.acts.empty() && pending.wake_ms < 0) {
    const sim::Command command = command_for(p.acts.front());
    p.acts.pop_front();
    const auto when = sim::Recorder::Clock::now();
    // The exit key is left out of the recording; the text before it ends the script.
    if (p.recorder && command.kind == sim::CommandKind::Press && command.key == kEMButtonExit &&
        !p.session->ended()) {
      p.recorder->at_end(sim::take_snapshot().text_view());
    }
    p.session->execute(command);
    if (p.recorder) p.recorder->event(sim::recorded_line(command), when);
    pending = host::web::run_ready();
    if (p.recorder && pending.wake_ms < 0 && !p.session->ended()) {
      const sim::Snapshot s = sim::take_snapshot();
      p.recorder->after_step(s.text_view(), s.clear_on_next_number == 1);
    }
  }
  view.wake = pending.wake_ms < 0 ? -1 : std::max(0.0, pending.wake_ms - host::web::now_ms());
  fill_status();
  fill_lcd();
  view.trace = static_cast<double>(p.trace_lines.text.size());
}

// Where each field of the view is, in doubles from its start, as JSON.
std::string view_fields() {
  std::string text = "{";
  auto field = [&](const char* name, const double& value) {
    const auto at = (reinterpret_cast<const char*>(&value) - reinterpret_cast<const char*>(&view)) /
                    static_cast<std::ptrdiff_t>(sizeof(double));
    text += std::string(text.size() > 1 ? "," : "") + "\"" + name + "\":" + std::to_string(at);
  };
  field("wake", view.wake);
  field("blink", view.blink);
  field("status", view.status);
  field("main_screen", view.main_screen);
  field("seq", view.seq);
  field("trace", view.trace);
  field("left", view.left);
  field("top", view.top);
  field("right", view.right);
  field("bottom", view.bottom);
  field("pixels", view.pixels);
  field("held", view.held[0]);
  return text + "}";
}

std::string rgb(const sim::camera::Color& c) {
  char text[48];
  if (c.a == 255) {
    std::snprintf(text, sizeof text, "rgb(%u,%u,%u)", c.r, c.g, c.b);
  } else {
    std::snprintf(text, sizeof text, "rgba(%u,%u,%u,%.2f)", c.r, c.g, c.b, c.a / 255.0);
  }
  return text;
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
    p.notes << "plenvik: URL parameter firmware: " << why << '\n';
    return answer(sim::kExitUsage);
  }
  answer(start_session(real_time != 0));
}

// The address of the view, which the calls below refresh.
EMSCRIPTEN_KEEPALIVE View* plenvik_web_view() { return &view; }

// Lets the application run until it waits for events, with the acts still waiting.
EMSCRIPTEN_KEEPALIVE void plenvik_web_run() { run_and_fill(); }

// A key went down (`down`) or up: KeyboardEvent.key and .code, and whether it is the
// system's repeat. Then runs as plenvik_web_run does. 0: the key is not the camera's
// (the browser keeps it), 1: taken, 2: taken, and the LCD is wanted as a file.
EMSCRIPTEN_KEEPALIVE void plenvik_web_key(int down, const char* key, const char* code, int repeat) {
  Page& p = page();
  p.screenshot = false;
  bool taken = false;
  if (down) {
    taken = input().key_down(sim::camera::browser_binding(key, code), code, repeat != 0, key);
  } else {
    input().key_up(code);
  }
  run_and_fill();
  answer(p.screenshot ? 2 : taken ? 1 : 0);
}

// A pointer went down at body point (x, y) with `button` (0 the primary, 2 the
// secondary), named `pointer` until it goes up. Then runs as plenvik_web_run does.
// 1 when it is on a button.
EMSCRIPTEN_KEEPALIVE void plenvik_web_pointer_down(double x, double y, int button, int pointer) {
  const sim::camera::Button* on = sim::camera::button_at(static_cast<float>(x), static_cast<float>(y));
  const sim::camera::Pointer which = button == 0   ? sim::camera::Pointer::Primary
                                     : button == 2 ? sim::camera::Pointer::Secondary
                                                   : sim::camera::Pointer::Other;
  input().pointer_down(on, which, pointer);
  run_and_fill();
  answer(on ? 1 : 0);
}

EMSCRIPTEN_KEEPALIVE void plenvik_web_pointer_up(int pointer) {
  input().pointer_up(pointer);
  run_and_fill();
}

// The page lost the focus: what the keyboard and the primary pointer hold is let go.
EMSCRIPTEN_KEEPALIVE void plenvik_web_focus_lost() {
  input().focus_lost();
  run_and_fill();
}

// The title, the clock and the LEDs as the page shows them beside the LCD (JSON).
EMSCRIPTEN_KEEPALIVE void plenvik_web_status() {
  page().status_shown = status_text();
  view.status = 0;
  answer(page().status_shown);
}

// The trace lines written since the last call, each ending in a newline.
EMSCRIPTEN_KEEPALIVE void plenvik_web_trace() {
  std::string& text = page().trace_lines.text;
  answer(std::move(text));
  text.clear();
}

// Plays `text` as an event script from a fresh start on the virtual clock; with `end`
// the exit key is pressed at its end, as plenvik --headless does. The exit status.
EMSCRIPTEN_KEEPALIVE void plenvik_web_play(const char* text, int end, const char* name) {
  Page& p = page();
  sim::Script script;
  std::string error;
  if (!parse_played(text, name, &script)) return answer(sim::kExitUsage);
  const int started = start_session(false);
  if (started != sim::kExitOk) return answer(started);
  for (const sim::Command& command : script.commands) {
    if (p.recorder) p.recorder->event(sim::recorded_line(command), sim::Recorder::Clock::now());
  }
  // `show` draws into the page's output, as plain text: the page has no terminal.
  sim::ShowHook show(*p.session, &p.output, sim::terminal::Style{});
  sim::ScriptCommands commands(script);
  const int status = sim::play(*p.session, commands, &p.notes, {&show}, &error);
  if (status != sim::kExitOk) p.notes << "plenvik: " << error << '\n';
  if (end && !p.session->stop(&error)) {
    p.notes << "plenvik: " << error << '\n';
    return answer(sim::kExitTrouble);
  }
  answer(status);
}

// Starts watching `text` as an event script, from a fresh start on the virtual clock, as
// plenvik_web_play plays it; plenvik_web_watch_step plays it. The exit status: 0 when
// watching has begun.
EMSCRIPTEN_KEEPALIVE void plenvik_web_watch(const char* text, int end, const char* name) {
  sim::Script script;
  if (!parse_played(text, name, &script)) return answer(sim::kExitUsage);
  const int started = start_session(false);
  if (started != sim::kExitOk) return answer(started);
  watching() = std::make_unique<Watch>(std::move(script));
  watching()->end = end != 0;
  run_and_fill();
  answer(sim::kExitOk);
}

// Plays the watched script's next step, then runs as plenvik_web_run does (JSON):
// {"line": the line marked, "done": whether the script has ended, "status": its exit status}.
EMSCRIPTEN_KEEPALIVE void plenvik_web_watch_step() {
  Watch* w = watching().get();
  int status = sim::kExitOk;
  if (w && !w->done && page().session) status = w->step();
  run_and_fill();
  const bool done = !w || w->done;
  answer("{\"line\":" + std::to_string(w ? w->line : 0) + ",\"done\":" + (done ? "true" : "false") +
         ",\"status\":" + std::to_string(status) + "}");
}

// The LCD's hash as the script command `hash` prints it.
EMSCRIPTEN_KEEPALIVE void plenvik_web_hash() {
  if (page().session && !pausing()) page().session->settle();
  answer(sim::hash_text(sim::image_hash(host::display::lcd_image())));
}

// The line that ends the session's script: an `expect-text` with the LCD's text now.
EMSCRIPTEN_KEEPALIVE void plenvik_web_session_end() {
  if (!page().session || page().session->ended()) return answer(std::string());
  if (!pausing()) page().session->settle();
  answer(sim::expect_text_line(sim::take_snapshot().text_view()));
}

// The LCD in the words a screen reader says, as the application left it.
EMSCRIPTEN_KEEPALIVE void plenvik_web_lcd_words() {
  if (!page().session) return answer(std::string());
  const sim::Snapshot s = sim::take_snapshot();
  answer(sim::camera::lcd_words(s.text_view(), s.error, s.display_on));
}

// The state as the script command `state` prints it, after the trace's "seq".
EMSCRIPTEN_KEEPALIVE void plenvik_web_state() {
  Page& p = page();
  if (!p.session) return answer(std::string("{}"));
  if (!pausing()) p.session->settle();
  const std::string state = sim::state_line(sim::take_snapshot(), p.session->ended());
  answer("{\"seq\":" + std::to_string(p.session->traced()) + "," + state.substr(1));
}

// The camera as the page draws it, in body units, and where the view's fields are (JSON):
// {"layout": {body, lcd, leds, bezel, pad, split, buttons: [{code, name, spoken, label, shape, cx, cy,
// w, h, from, to, face}]}, "colors": {NAME: CSS colour}, "view": {FIELD: index}}.
EMSCRIPTEN_KEEPALIVE void plenvik_web_camera() {
  namespace camera = sim::camera;
  std::ostringstream out;
  out << "{\"layout\":{\"body\":{\"width\":" << camera::kBodyWidth << ",\"height\":" << camera::kBodyHeight
      << "},\"lcd\":{\"x\":" << camera::kLcdX << ",\"y\":" << camera::kLcdY
      << ",\"width\":" << camera::kLcdWidth << ",\"height\":" << camera::kLcdHeight
      << "},\"leds\":{\"x0\":" << camera::kLedX0 << ",\"step\":" << camera::kLedStep
      << ",\"y\":" << camera::kLedY << ",\"radius\":" << camera::kLedRadius
      << ",\"gap\":" << camera::kLedGap << ",\"glow\":" << camera::kLedGlow
      << "},\"bezel\":{\"margin\":" << camera::kBezelMargin << ",\"radius\":" << camera::kBezelRadius
      << "},\"pad\":{\"x\":" << camera::kPadX << ",\"y\":" << camera::kPadY
      << ",\"outer\":" << camera::kPadOuter << ",\"inner\":" << camera::kPadInner
      << ",\"arrow_at\":" << camera::kArrowAt << ",\"arrow_size\":" << camera::kArrowSize
      << "},\"split\":" << camera::kSplitX << ",\"buttons\":[";
  const char* shapes[] = {"circle", "pill", "pad-up", "pad-left", "pad-right", "pad-down"};
  const char* faces[] = {"key", "centre", "power"};
  bool first = true;
  for (const camera::Button& b : camera::kButtons) {
    const camera::Quarter quarter = camera::quarter_of(b.shape);
    out << (first ? "" : ",") << "{\"code\":" << b.code << ",\"name\":\"" << b.name
         << "\",\"spoken\":\"" << camera::spoken_name(b)
        << "\",\"label\":\"" << b.label << "\",\"shape\":\""
        << shapes[static_cast<int>(b.shape)] << "\",\"cx\":" << b.cx << ",\"cy\":" << b.cy
        << ",\"w\":" << b.w << ",\"h\":" << b.h << ",\"from\":" << quarter.from
        << ",\"to\":" << quarter.to << ",\"face\":\"" << faces[static_cast<int>(b.face)] << "\"}";
    first = false;
  }
  out << "]},\"colors\":{";
  first = true;
  for (const camera::NamedColor& named : camera::kNamedColors) {
    out << (first ? "" : ",") << "\"" << named.name << "\":\"" << rgb(named.color) << "\"";
    first = false;
  }
  out << "},\"view\":" << view_fields() << "}";
  answer(out.str());
}

// The last call's result.
EMSCRIPTEN_KEEPALIVE double plenvik_web_number() { return page().number; }
EMSCRIPTEN_KEEPALIVE const char* plenvik_web_text() { return page().text.c_str(); }

}  // extern "C"
