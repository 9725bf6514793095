/*
 * Shows the simulated camera in an SDL window and turns mouse, keyboard and signals into input for
 * the running application. Host changes and signals arrive as SDL user events; Window::run, on the
 * thread that called run_window, then reads the host's state and redraws. Input goes the other
 * way, as InputActions pushed into the Feeder. A frame is a cached backdrop that depends on the
 * window's size, with the LCD, the lit LEDs and the held buttons laid over it. The order of steps
 * in run_window matters, both when starting and when shutting down.
 */
#include "sim/window.h"

#include <SDL.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/application.h"
#include "host/clock.h"
#include "host/devices.h"
#include "host/display.h"
#include "host/events.h"
#include "host/image.h"
#include "host/notify.h"
#include "host/png.h"
#include "sim/camera_back.h"
#include "sim/keymap.h"
#include "sim/script.h"
#include "sim/session.h"
#include "sim/window_input.h"
#include "sim/window_text.h"

namespace sim {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kExitGrace = 3s;  // after the exit key, how long the application may take
constexpr const char* kLabelFont = "DejaVu Sans:bold";

void set_sdl_hints() {
  // SIGINT and SIGTERM are taken by the window's own watcher (they press exit).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // SDL 2 holds the screensaver off by default while a program has video open; this leaves it to
  // the desktop.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // A click that brings the window to the front also presses the button under it.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
}

// Blocks SIGINT and SIGTERM in the calling thread and every thread started after it,
// and turns each one into a call of `on_signal` on a thread of its own.
class SignalWatcher {
 public:
  explicit SignalWatcher(std::function<void()> on_signal) : on_signal_(std::move(on_signal)) {
    sigemptyset(&set_);
    sigaddset(&set_, SIGINT);
    sigaddset(&set_, SIGTERM);
    // Must come before the thread is made: the new thread inherits this mask, and sigwait needs
    // its signals blocked.
    pthread_sigmask(SIG_BLOCK, &set_, &previous_);
    thread_ = std::thread([this] {
      for (;;) {
        int signal_number = 0;
        if (sigwait(&set_, &signal_number) != 0) continue;
        if (stopping_.load()) return;
        on_signal_();
      }
    });
  }
  // stopping_ is set before the signal is sent, because the thread looks at it as soon as sigwait
  // returns. The other way round it could call on_signal_ and go back to waiting, and join would
  // hang.
  ~SignalWatcher() {
    stopping_ = true;
    // Sent to that one thread, where SIGTERM is blocked, so it ends the sigwait and does not kill
    // the process.
    pthread_kill(thread_.native_handle(), SIGTERM);
    thread_.join();
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  SignalWatcher(const SignalWatcher&) = delete;
  SignalWatcher& operator=(const SignalWatcher&) = delete;

 private:
  std::function<void()> on_signal_;
  sigset_t set_{};
  sigset_t previous_{};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

struct Colour {
  Uint8 r, g, b, a = 255;
};

// Lightens or darkens by `delta`, computed in int and clamped so that a channel cannot wrap: green
// 235 with +60 gives 255, not 39. Alpha is kept.
Colour shade(Colour c, int delta) {
  auto clamp = [](int v) { return static_cast<Uint8>(std::clamp(v, 0, 255)); };
  return {clamp(c.r + delta), clamp(c.g + delta), clamp(c.b + delta), c.a};
}

constexpr Colour kLetterbox{18, 18, 20};
constexpr Colour kBodyEdge{22, 22, 25};
constexpr Colour kBodyTop{78, 80, 86};
constexpr Colour kBodyBottom{48, 49, 54};
constexpr Colour kBezel{14, 14, 16};
constexpr Colour kGap{26, 26, 29};
constexpr Colour kKey{112, 114, 120};
constexpr Colour kPad{98, 100, 106};
constexpr Colour kArrow{214, 216, 222};
constexpr Colour kPower{178, 44, 42};
constexpr Colour kLabel{206, 208, 214};
constexpr Colour kEngraving{150, 152, 158};
constexpr Colour kLensOff{34, 34, 38};

// Milliseconds from `ms` to the next change of a blinking LED.
std::int64_t next_blink_change(host::leds::Blink blink, std::int64_t ms) {
  // A change falls on each multiple of `half`, counted from the same zero as `ms`. At ms = 1300 a
  // fast blink is 50 ms into its half, so 75 is returned. The result is between 1 and `half`,
  // never 0, so a wait built on it cannot spin.
  const std::int64_t half = blink == host::leds::Blink::Fast ? 125 : 500;
  return half - ms % half;
}

// Tries stem-1.png, stem-2.png and so on, and returns the first name not found, filling a gap in
// the numbers. An error while looking counts as not found, so the search ends and the later write
// reports the trouble.
std::string next_free_path(const std::string& stem) {
  for (int n = 1;; ++n) {
    std::string path = stem + "-" + std::to_string(n) + ".png";
    std::error_code ignored;
    if (!std::filesystem::exists(path, ignored)) return path;
  }
}

// Wakes the window's loop from any thread: one wake-up in SDL's queue at a time, since
// the window reads the whole state on each.
struct Waker {
  // The window's change event type. run_window fills it in after Window::open and before it
  // installs the change listener; at 0 nothing is pushed.
  std::atomic<Uint32> event{0};
  std::atomic<bool> pending{false};

  void wake() {
    // The exchange tests and sets in one step, so of two threads waking at once only one pushes.
    // The other's change is not lost, since the event still queued leads to a read of the state
    // that comes after it.
    if (pending.exchange(true)) return;
    SDL_Event e{};
    e.type = event.load();
    if (e.type != 0) SDL_PushEvent(&e);
  }
  // Called before the state is read, so that a change after the read wakes again.
  void taken() { pending = false; }
};

class Window {
 public:
  // Keeps references to all three, so they must outlive the window. start_ is the zero from which
  // the LEDs' blinking is timed.
  Window(const WindowOptions& options, Feeder& feeder, Waker& waker)
      : options_(options), feeder_(feeder), waker_(waker), start_(Clock::now()) {}
  ~Window();

  bool open(std::string* why);
  // Runs until the application has ended; false if it had to be cut off.
  bool run();
  // Both types are registered by open(), so they are of use only after it has succeeded.
  Uint32 change_event() const { return change_event_; }
  Uint32 quit_event() const { return quit_event_; }

 private:
  // A text rendered once in white, with its size in renderer pixels. `texture` is null when SDL
  // could not make it; that is cached too, so it is not tried again on each frame.
  struct Label {
    SDL_Texture* texture = nullptr;
    int width = 0;
    int height = 0;
  };

  void handle(const SDL_Event& event);
  void refresh_state();
  void request_exit();
  void update_title();
  void layout();
  void render();
  void present();

  // Input.
  void hold(std::int32_t code);
  void unhold(std::int32_t code);
  bool is_held(std::int32_t code) const;
  void mouse_down(int x, int y, Uint8 which);
  void mouse_up(Uint8 which);
  void key_down(const SDL_KeyboardEvent& key);
  void key_up(const SDL_KeyboardEvent& key);
  void text_input(const char* text);
  void push(const InputAction& action);
  void release_keyboard();
  void release_keys();  // the keyboard's and the left mouse button's

  void window_screenshot();

  // Drawing in body units.
  SDL_FPoint at(float x, float y) const { return {ox_ + x * scale_, oy_ + y * scale_}; }
  // Fills the outline as a fan of triangles around `centre`, each corner coloured by its height
  // between top_y and bottom_y. Each edge must be visible from the centre, as it is for circles
  // and rounded rectangles; a ring needs ring_quarter instead.
  void fill_shape(const std::vector<SDL_FPoint>& outline, SDL_FPoint centre, Colour top,
                  Colour bottom, float top_y, float bottom_y);
  void rounded_rect(float x, float y, float w, float h, float r, Colour top, Colour bottom);
  void circle(float cx, float cy, float r, Colour top, Colour bottom);
  void ring_quarter(float cx, float cy, float inner, float outer, float from, float to,
                    Colour colour);
  void triangle(SDL_FPoint a, SDL_FPoint b, SDL_FPoint c, Colour colour);
  void line(float x0, float y0, float x1, float y1, float width, Colour colour);
  void label(const std::string& text, float cx, float cy, float size, Colour colour);
  void glow(float cx, float cy, float r, Colour centre);
  void draw_backdrop();  // everything that changes only with the window's size
  void forget_backdrop();
  void draw_body();
  void draw_lcd();
  void draw_led_lenses();
  void draw_lit_leds(std::int64_t now_ms);
  void draw_pad();
  void draw_button(const camera::Button& button, bool held);

  const WindowOptions& options_;
  Feeder& feeder_;
  Waker& waker_;
  Clock::time_point start_;

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* lcd_texture_ = nullptr;
  SDL_Texture* backdrop_ = nullptr;
  int lcd_texture_width_ = 0;
  int lcd_texture_height_ = 0;
  Uint32 change_event_ = 0;
  Uint32 quit_event_ = 0;

  LabelFont font_;
  // Keyed by text and pixel size. Colour is left out because it is applied when the label is
  // drawn.
  std::map<std::pair<std::string, int>, Label> labels_;

  // Renderer pixels for one body unit; ox_ and oy_ are where the body's top left corner falls in
  // the window. layout() sets all three.
  float scale_ = 1;
  float ox_ = 0;
  float oy_ = 0;
  // The picture on screen is out of date: run() presents at the start of its next pass, and
  // present() clears this.
  bool dirty_ = true;

  // What the host showed at the last change.
  host::Image lcd_;
  std::array<host::leds::Led, 4> leds_{};
  bool lcd_on_ = false;
  bool started_ = false;  // the application has enabled the LCD once
  bool ended_ = false;
  bool shown_lcd_on_ = false;  // the state the title's note was made in
  bool shown_ended_ = false;
  std::string note_;  // said in the title after the state, until the state changes
  std::string title_;

  // Buttons held down, by who holds them.
  std::map<std::int32_t, int> holders_;
  std::int32_t mouse_code_ = 0;          // held by the left mouse button
  std::set<std::int32_t> latched_;       // held by a right click until the next click
  std::map<SDL_Keycode, std::int32_t> keys_;  // held by keys of the keyboard
  bool last_key_repeated_ = false;  // the key-down that text input follows was a repeat

  // Stays set once an exit is asked for. From then on push() refuses input and run() watches
  // exit_deadline_.
  bool exit_requested_ = false;
  Clock::time_point exit_deadline_{};
};

// Textures go before the renderer that owns them, and the renderer before its window. The null
// tests let this follow an open() that stopped halfway.
Window::~Window() {
  for (auto& entry : labels_) SDL_DestroyTexture(entry.second.texture);
  if (lcd_texture_) SDL_DestroyTexture(lcd_texture_);
  forget_backdrop();
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
}

// On failure, what was already made stays in the members for the destructor to release.
bool Window::open(std::string* why) {
  // One call reserves two consecutive types: the first announces a change of state, the next a
  // request to exit.
  change_event_ = SDL_RegisterEvents(2);
  if (change_event_ == static_cast<Uint32>(-1)) {
    *why = "no SDL user events left";
    return false;
  }
  quit_event_ = change_event_ + 1;
  const int zoom = std::clamp(options_.zoom, 1, 4);
  window_ = SDL_CreateWindow("Plenvik - starting", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             static_cast<int>(camera::kBodyWidth) * zoom,
                             static_cast<int>(camera::kBodyHeight) * zoom, SDL_WINDOW_RESIZABLE);
  if (!window_) {
    *why = std::string("cannot open a window: ") + SDL_GetError();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, static_cast<int>(camera::kBodyWidth) / 2,
                           static_cast<int>(camera::kBodyHeight) / 2);
  // -1 lets SDL pick the first driver that works; the software renderer is tried only if that
  // fails.
  renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer_) {
    *why = std::string("cannot draw in the window: ") + SDL_GetError();
    return false;
  }
  // Geometry without a texture is blended by this mode; the fading glow and the darkened pad
  // quarter depend on it.
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  std::string font_why;
  // A missing font is not a failure: label() draws nothing then, and the rest of the window works.
  if (!font_.load(kLabelFont, &font_why)) std::cerr << "plenvik: labels left out: " << font_why << "\n";
  layout();
  return true;
}

void Window::layout() {
  int w = 0;
  int h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  // The tighter direction decides, so that the whole body fits. A fit of 2.7 becomes a scale of 2
  // with wider margins, while 0.6 stays 0.6. The floor of 0.05 keeps the scale above zero, which
  // mouse_down divides by.
  const float fit = std::min(w / camera::kBodyWidth, h / camera::kBodyHeight);
  // Whole steps keep the LCD's pixels square and equal; below 1:1 there is no choice.
  const float scale = fit >= 1 ? std::floor(fit) : std::max(fit, 0.05f);
  if (scale != scale_) {
    // Labels are rendered for one scale; dragging the size below 1:1 makes many.
    for (auto& entry : labels_) SDL_DestroyTexture(entry.second.texture);
    labels_.clear();
  }
  scale_ = scale;
  // Needed even when the scale is unchanged: the backdrop covers the whole window, margins
  // included, and the body may have moved within it.
  forget_backdrop();
  // Centres the body. A whole offset, with a whole scale, keeps whole body units on pixel
  // boundaries.
  ox_ = std::round((w - camera::kBodyWidth * scale_) / 2);
  oy_ = std::round((h - camera::kBodyHeight * scale_) / 2);
  dirty_ = true;
}

void Window::refresh_state() {
  lcd_ = host::display::lcd_image();
  leds_ = host::leds::state();
  lcd_on_ = host::lcd::enabled();
  // Once true it stays true, which lets the title tell "LCD off" from "starting".
  started_ = started_ || lcd_on_;
  ended_ = host::application::ended();
  // A note belongs to the state it was made in, so it goes when the LCD switches or the
  // application ends. The new note is fetched afterwards, so one that arrives with the change
  // survives it.
  if (lcd_on_ != shown_lcd_on_ || ended_ != shown_ended_) note_.clear();
  shown_lcd_on_ = lcd_on_;
  shown_ended_ = ended_;
  std::string note = feeder_.take_note();
  if (!note.empty()) note_ = note;
  update_title();
  dirty_ = true;
}

void Window::update_title() {
  std::string title = "Plenvik - ";
  if (ended_) {
    title += "ended";
  } else if (exit_requested_) {
    title += "ending";
  } else {
    title += lcd_on_ ? "running" : started_ ? "LCD off" : "starting";
  }
  if (feeder_.playing()) title += " - playing " + options_.events_file;
  if (!note_.empty()) title += " - " + note_;
  // Compared first, so that the window system is called only for a new text; this runs again with
  // each change the host reports.
  if (title != title_) {
    title_ = title;
    SDL_SetWindowTitle(window_, title_.c_str());
  }
}

// Reached from the window's close button, from a signal by way of quit_event_, and from run() when
// SDL's events fail. The first call asks the application to end and gives it kExitGrace; run()
// does the waiting.
void Window::request_exit() {
  if (exit_requested_) {
    // A second request does not wait for the application.
    exit_deadline_ = Clock::now();
    return;
  }
  exit_requested_ = true;
  exit_deadline_ = Clock::now() + kExitGrace;
  release_keys();
  feeder_.request_exit();
  // The application may be in its start-up pause: end it now.
  host::clock::interrupt();
  update_title();
}

// Buttons, typed characters and screenshot requests all pass through here, so this one test stops
// them once an exit is under way. The feeder may refuse an action; it is then dropped with a
// message, not tried again.
void Window::push(const InputAction& action) {
  if (exit_requested_) return;
  if (!feeder_.push(action)) std::cerr << "plenvik: input dropped (the application is busy)\n";
}

// Counts the holders of each button, so that mouse and keyboard can share one. The mouse takes it
// from 0 to 1 and sends Press; a key then makes it 2 and sends nothing; letting go of one leaves
// 1, and the last one sends Release.
void Window::hold(std::int32_t code) {
  if (holders_[code]++ == 0) push({InputAction::Press, code, 0});
  dirty_ = true;
}

void Window::unhold(std::int32_t code) {
  auto it = holders_.find(code);
  // Letting go of a button nobody holds does nothing, so the count cannot fall below zero.
  if (it == holders_.end() || it->second == 0) return;
  if (--it->second == 0) {
    // Erased, not left at 0, because is_held() asks only whether an entry exists.
    holders_.erase(it);
    push({InputAction::Release, code, 0});
  }
  dirty_ = true;
}

bool Window::is_held(std::int32_t code) const { return holders_.count(code) != 0; }

void Window::mouse_down(int x, int y, Uint8 which) {
  // Undoes at(): window pixels back to body units. A click beside the buttons gives null and is
  // ignored.
  const camera::Button* button = camera::button_at((x - ox_) / scale_, (y - oy_) / scale_);
  if (!button) return;
  const std::int32_t code = button->code;
  // Asked before looking at which mouse button it was: a left click ends the hold as well as a
  // right one, and that click presses nothing itself.
  if (latched_.erase(code)) {
    unhold(code);  // the next click ends a right-click hold
    return;
  }
  if (which == SDL_BUTTON_RIGHT) {
    latched_.insert(code);
    hold(code);
  } else if (which == SDL_BUTTON_LEFT && mouse_code_ == 0) {
    // 0 in mouse_code_ stands for "nothing held", so a button's code must not be 0.
    mouse_code_ = code;
    hold(code);
  }
}

// Takes no position: the button that was pressed is released even if the pointer has since left
// it. A right button coming up does nothing, which is what makes a right-click hold last.
void Window::mouse_up(Uint8 which) {
  if (which != SDL_BUTTON_LEFT || mouse_code_ == 0) return;
  unhold(mouse_code_);
  mouse_code_ = 0;
}

void Window::key_down(const SDL_KeyboardEvent& key) {
  // Recorded before the early return, because text_input() looks at it when the text of this same
  // key arrives.
  last_key_repeated_ = key.repeat != 0;
  if (key.repeat) return;
  const keymap::Binding* binding = keymap::binding_for(key.keysym.sym);
  if (!binding) return;
  switch (binding->action) {
    case keymap::Action::Button:
      // emplace fails if the key is already down, so a second key-down does not add a second
      // holder. Two different keys bound to one button are two entries, and the button stays down
      // until both are up.
      if (keys_.emplace(key.keysym.sym, binding->code).second) hold(binding->code);
      break;
    case keymap::Action::Type:
      push({InputAction::Type, 0, binding->character});
      break;
    case keymap::Action::Screenshot:
      push({InputAction::Screenshot, 0, 0});
      break;
    case keymap::Action::WindowShot:
      window_screenshot();
      break;
  }
}

void Window::key_up(const SDL_KeyboardEvent& key) {
  auto it = keys_.find(key.keysym.sym);
  if (it == keys_.end()) return;
  // The code remembered at key-down is used, so the release matches the press that was counted. A
  // key without an entry, such as one let go of by release_keyboard(), was ignored above.
  const std::int32_t code = it->second;
  keys_.erase(it);
  unhold(code);
}

void Window::text_input(const char* text) {
  // Text that a held key's repeat produced enters nothing, as the repeat itself.
  if (last_key_repeated_) return;
  // SDL hands over UTF-8, looked at here byte by byte; bytes that typeable() refuses are skipped.
  for (const char* c = text; *c; ++c) {
    if (typeable(*c)) push({InputAction::Type, 0, *c});
  }
}

void Window::release_keyboard() {
  while (!keys_.empty()) {
    const std::int32_t code = keys_.begin()->second;
    keys_.erase(keys_.begin());
    unhold(code);
  }
}

// Right-click holds in latched_ are left as they are.
void Window::release_keys() {
  release_keyboard();
  if (mouse_code_ != 0) {
    unhold(mouse_code_);
    mouse_code_ = 0;
  }
}

// Draws a frame of its own and reads it before presenting, because what the back buffer holds
// after SDL_RenderPresent is undefined.
void Window::window_screenshot() {
  render();
  int w = 0;
  int h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  host::Image image;
  image.width = w;
  image.height = h;
  // Three bytes a pixel with no padding between rows, matching the pitch of w * 3 given to
  // SDL_RenderReadPixels. The cast comes first so that the product is not computed in int.
  image.rgb.resize(static_cast<std::size_t>(w) * h * 3);
  const std::string path = next_free_path("plenvik-window");
  std::string why;
  if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB24, image.rgb.data(), w * 3) != 0) {
    why = std::string("cannot read the window: ") + SDL_GetError();
  } else if (host::write_png(path, image, &why)) {
    std::error_code ignored;
    std::cout << "window screenshot: " << std::filesystem::absolute(path, ignored).string()
              << std::endl;
    // A text left in `why` is what makes the line below report an error, so success has to empty
    // it.
    why.clear();
  }
  if (!why.empty()) std::cerr << "plenvik: " << why << "\n";
  SDL_RenderPresent(renderer_);
}

void Window::handle(const SDL_Event& event) {
  // The two registered types are known only at run time and cannot be case labels, so they are
  // tested ahead of the switch.
  if (event.type == change_event_) {
    waker_.taken();
    refresh_state();
    return;
  }
  if (event.type == quit_event_) {
    request_exit();
    return;
  }
  switch (event.type) {
    case SDL_QUIT:
      request_exit();
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      // The contents of a render target are gone after a reset; render() will build the backdrop
      // anew.
      forget_backdrop();
      dirty_ = true;
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          layout();
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          // Key releases go elsewhere now: let go of what the keyboard held.
          release_keyboard();
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
          dirty_ = true;
          break;
        default:
          break;
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
      mouse_down(event.button.x, event.button.y, event.button.button);
      break;
    case SDL_MOUSEBUTTONUP:
      mouse_up(event.button.button);
      break;
    case SDL_KEYDOWN:
      key_down(event.key);
      break;
    case SDL_KEYUP:
      key_up(event.key);
      break;
    case SDL_TEXTINPUT:
      text_input(event.text.text);
      break;
    default:
      break;
  }
}

// Each pass draws if needed, checks for the end, then sleeps until an event, a blink or the exit
// deadline. The end is checked after drawing, so the last picture is shown, and before the
// deadline, so an application that ends just in time counts as ended.
bool Window::run() {
  // The first state is fetched directly, without waiting for a change to wake the loop.
  refresh_state();
  for (;;) {
    if (dirty_) present();
    if (ended_) return true;

    const auto now = Clock::now();
    if (exit_requested_ && now >= exit_deadline_) return false;

    // Wait without a timer unless an LED blinks or an exit is under way.
    int timeout = -1;
    const std::int64_t now_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now - start_).count();
    // The earliest need sets the wait: with 75 ms to a blink and 2000 ms to the exit deadline the
    // timeout is 75. Left at -1 it means no limit, so a still picture costs no wake-ups.
    for (const auto& led : leds_) {
      const host::leds::Look look = host::leds::look(led);
      if (look.colour != host::leds::Colour::Off && look.blink != host::leds::Blink::Steady) {
        const int next = static_cast<int>(next_blink_change(look.blink, now_ms));
        timeout = timeout < 0 ? next : std::min(timeout, next);
      }
    }
    if (exit_requested_) {
      // The cast drops fractions, so 0.4 ms left would become 0 and the loop would spin until the
      // deadline. One more millisecond makes the wait end just past it.
      const int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(exit_deadline_ - now).count() + 1);
      timeout = timeout < 0 ? left : std::min(timeout, left);
    }

    SDL_Event event;
    const int got = timeout < 0 ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, timeout);
    // With a timeout, 0 is taken as the time being up; from SDL_WaitEvent, which has none, it is
    // an error.
    if (!got) {
      if (timeout < 0) {
        std::cerr << "plenvik: the window's events failed: " << SDL_GetError() << "\n";
        // From here on the exit deadline limits each wait, so the loop ends even if events keep
        // failing.
        request_exit();
      }
      dirty_ = true;  // a blink's turn
      continue;
    }
    // What is already queued is handled before the next pass, so a burst of events costs one
    // redraw.
    handle(event);
    while (SDL_PollEvent(&event)) handle(event);
  }
}

void Window::present() {
  render();
  SDL_RenderPresent(renderer_);
  dirty_ = false;
}

// Drawing.

void Window::fill_shape(const std::vector<SDL_FPoint>& outline, SDL_FPoint centre, Colour top,
                        Colour bottom, float top_y, float bottom_y) {
  auto colour_at = [&](float y) {
    // 0 at top_y and 1 at bottom_y; a shape without height takes the top colour. Halfway down the
    // body, red goes from 78 towards 48 and gives 63.
    const float t = bottom_y > top_y ? std::clamp((y - top_y) / (bottom_y - top_y), 0.f, 1.f) : 0.f;
    auto mix = [t](Uint8 a, Uint8 b) { return static_cast<Uint8>(a + (b - a) * t); };
    return SDL_Color{mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b),
                     mix(top.a, bottom.a)};
  };
  std::vector<SDL_Vertex> vertices;
  vertices.reserve(outline.size() * 3);
  const SDL_Vertex middle{at(centre.x, centre.y), colour_at(centre.y), {0, 0}};
  for (std::size_t i = 0; i < outline.size(); ++i) {
    const SDL_FPoint& a = outline[i];
    // The remainder joins the last point to the first, so callers do not repeat the first point.
    const SDL_FPoint& b = outline[(i + 1) % outline.size()];
    vertices.push_back(middle);
    vertices.push_back({at(a.x, a.y), colour_at(a.y), {0, 0}});
    vertices.push_back({at(b.x, b.y), colour_at(b.y), {0, 0}});
  }
  SDL_RenderGeometry(renderer_, nullptr, vertices.data(), static_cast<int>(vertices.size()),
                     nullptr, 0);
}

// Sides for a round shape, by its radius in pixels: 10 gives 8, 4 is raised to 6, and 100 is held
// at 64.
int segments_for(float radius_pixels) {
  return std::clamp(static_cast<int>(radius_pixels * 0.8f), 6, 64);
}

void Window::rounded_rect(float x, float y, float w, float h, float r, Colour top, Colour bottom) {
  // A radius beyond half the shorter side would make the corners overlap: r = 30 in a box of 100
  // by 40 becomes 20, which gives fully round ends.
  r = std::min({r, w / 2, h / 2});
  // Steps for one corner: a quarter of a full circle's sides and two more. A radius of 40 pixels
  // gives 32 / 4 + 2 = 10.
  const int n = segments_for(r * scale_) / 4 + 2;
  std::vector<SDL_FPoint> outline;
  // Centre and starting angle of each corner. As y grows downwards, angles run clockwise and -90
  // points up; taken in this order, the four arcs form one continuous outline from the top right.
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

void Window::circle(float cx, float cy, float r, Colour top, Colour bottom) {
  const int n = segments_for(r * scale_);
  std::vector<SDL_FPoint> outline;
  for (int i = 0; i < n; ++i) {
    const float angle = static_cast<float>(2 * M_PI * i / n);
    outline.push_back({cx + r * std::cos(angle), cy + r * std::sin(angle)});
  }
  fill_shape(outline, {cx, cy}, top, bottom, cy - r, cy + r);
}

void Window::ring_quarter(float cx, float cy, float inner, float outer, float from, float to,
                          Colour colour) {
  // Each step is a four-sided piece cut into two triangles. Neighbouring pieces share an edge
  // without overlapping, so a translucent colour is not laid down twice.
  const int n = segments_for(outer * scale_) / 4 + 2;
  const SDL_Color c{colour.r, colour.g, colour.b, colour.a};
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

void Window::glow(float cx, float cy, float r, Colour centre) {
  const int n = segments_for(r * scale_);
  const SDL_Color inner{centre.r, centre.g, centre.b, centre.a};
  // The rim has the centre's colour with zero alpha, so the glow fades out without turning darker
  // on the way.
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

void Window::triangle(SDL_FPoint a, SDL_FPoint b, SDL_FPoint c, Colour colour) {
  const SDL_Color k{colour.r, colour.g, colour.b, colour.a};
  const SDL_Vertex vertices[3] = {{at(a.x, a.y), k, {0, 0}}, {at(b.x, b.y), k, {0, 0}},
                                  {at(c.x, c.y), k, {0, 0}}};
  SDL_RenderGeometry(renderer_, nullptr, vertices, 3, nullptr, 0);
}

void Window::line(float x0, float y0, float x1, float y1, float width, Colour colour) {
  const float dx = x1 - x0;
  const float dy = y1 - y0;
  const float length = std::sqrt(dx * dx + dy * dy);
  // A line without length has no direction, and the divisions below would be by zero.
  if (length <= 0) return;
  // Half the width, at right angles to the line. From (0,0) to (10,0) with width 2 this gives ny =
  // 1, so the two triangles cover y from -1 to 1.
  const float nx = -dy / length * width / 2;
  const float ny = dx / length * width / 2;
  triangle({x0 + nx, y0 + ny}, {x1 + nx, y1 + ny}, {x1 - nx, y1 - ny}, colour);
  triangle({x0 + nx, y0 + ny}, {x1 - nx, y1 - ny}, {x0 - nx, y0 - ny}, colour);
}

// Draws `text` centred on (cx, cy) in body units. The first use at a given pixel size renders it
// into a texture; later uses take it from labels_.
void Window::label(const std::string& text, float cx, float cy, float size, Colour colour) {
  if (!font_.loaded() || text.empty()) return;
  // A size of 8.5 at scale 2 gives 17 pixels. At small scales the floor of 4 keeps the request to
  // the font above zero.
  const int pixels = std::max(4, static_cast<int>(std::lround(size * scale_)));
  auto key = std::make_pair(text, pixels);
  auto it = labels_.find(key);
  if (it == labels_.end()) {
    const LabelBitmap bitmap = font_.render(text, pixels);
    Label made;
    made.width = bitmap.width;
    made.height = bitmap.height;
    made.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                     bitmap.width, bitmap.height);
    if (made.texture) {
      std::vector<Uint32> pixels_argb(bitmap.coverage.size());
      for (std::size_t i = 0; i < pixels_argb.size(); ++i) {
        // White, with the glyph's coverage as alpha: the colour modulation below multiplies white
        // into any colour wanted.
        pixels_argb[i] = (static_cast<Uint32>(bitmap.coverage[i]) << 24) | 0x00FFFFFFu;
      }
      SDL_UpdateTexture(made.texture, nullptr, pixels_argb.data(), bitmap.width * 4);
      SDL_SetTextureBlendMode(made.texture, SDL_BLENDMODE_BLEND);
    }
    it = labels_.emplace(key, made).first;
  }
  const Label& made = it->second;
  if (!made.texture) return;
  // Set on each draw, because labels of different colours may share this texture.
  SDL_SetTextureColorMod(made.texture, colour.r, colour.g, colour.b);
  SDL_SetTextureAlphaMod(made.texture, colour.a);
  const SDL_FPoint centre = at(cx, cy);
  // The size is the bitmap's own and the position a whole pixel, so the text is copied without
  // being stretched.
  const SDL_Rect where{static_cast<int>(std::lround(centre.x - made.width / 2.f)),
                       static_cast<int>(std::lround(centre.y - made.height / 2.f)), made.width,
                       made.height};
  SDL_RenderCopy(renderer_, made.texture, nullptr, &where);
}

void Window::draw_body() {
  const float w = camera::kBodyWidth;
  const float h = camera::kBodyHeight;
  rounded_rect(0, 0, w, h, 30, kBodyEdge, kBodyEdge);
  // Two units smaller on each side, with a radius two less, so the edge colour beneath shows as an
  // even border.
  rounded_rect(2, 2, w - 4, h - 4, 28, kBodyTop, kBodyBottom);
  label("PLENVIK", camera::kLcdX + 30, 24, 11, kEngraving);
}

void Window::draw_lcd() {
  if (lcd_.width <= 0 || lcd_.height <= 0) return;
  // A new texture is made only when the picture's size changes; otherwise its pixels are replaced.
  // After a failed creation the pointer is null, so the next frame tries again.
  if (!lcd_texture_ || lcd_texture_width_ != lcd_.width || lcd_texture_height_ != lcd_.height) {
    if (lcd_texture_) SDL_DestroyTexture(lcd_texture_);
    lcd_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                     lcd_.width, lcd_.height);
    if (!lcd_texture_) return;
    // Nearest keeps the LCD's pixels sharp when the window is enlarged.
    SDL_SetTextureScaleMode(lcd_texture_, SDL_ScaleModeNearest);
    lcd_texture_width_ = lcd_.width;
    lcd_texture_height_ = lcd_.height;
  }
  // Rows of lcd_.rgb are tightly packed, three bytes a pixel.
  SDL_UpdateTexture(lcd_texture_, nullptr, lcd_.rgb.data(), lcd_.width * 3);
  const SDL_FPoint corner = at(camera::kLcdX, camera::kLcdY);
  // The port's own size decides the picture; it is scaled like the body.
  const SDL_FRect where{corner.x, corner.y, lcd_.width * scale_, lcd_.height * scale_};
  SDL_RenderCopyF(renderer_, lcd_texture_, nullptr, &where);
}

void Window::draw_led_lenses() {
  for (int i = 0; i < 4; ++i) {
    const float cx = camera::kLedX0 + i * camera::kLedStep;
    const float cy = camera::kLedY;
    circle(cx, cy, camera::kLedRadius + 1.5f, kGap, kGap);
    circle(cx, cy, camera::kLedRadius, shade(kLensOff, 14), kLensOff);
    label(std::to_string(i), cx, cy + 17, 8, kEngraving);
  }
}

// now_ms must count from start_, as in run(): the wait there is computed to end when the lit state
// seen here changes.
void Window::draw_lit_leds(std::int64_t now_ms) {
  for (int i = 0; i < 4; ++i) {
    const host::leds::Look look = host::leds::look(leds_[i]);
    if (!host::leds::lit(look, std::chrono::milliseconds(now_ms))) continue;
    const float cx = camera::kLedX0 + i * camera::kLedStep;
    const float cy = camera::kLedY;
    // Only green is told apart; any other lit colour is drawn amber.
    const Colour on = look.colour == host::leds::Colour::Green ? Colour{60, 235, 95}
                                                               : Colour{255, 172, 28};
    Colour halo = on;
    halo.a = 110;
    // The halo goes first, so that the lens on top of it stays solid.
    glow(cx, cy, camera::kLedRadius * 2.6f, halo);
    circle(cx, cy, camera::kLedRadius, shade(on, 60), on);
  }
}

namespace {
struct Quarter {
  std::int32_t code;
  float from, to;  // degrees, clockwise from the right
};
// 270 degrees points up because y grows downwards, so kUp spans 225 to 315. The limits match the
// cuts that draw_pad() makes at 45, 135, 225 and 315.
constexpr Quarter kQuarters[] = {{camera::kRight, -45, 45},
                                 {camera::kDown, 45, 135},
                                 {camera::kLeft, 135, 225},
                                 {camera::kUp, 225, 315}};
}  // namespace

void Window::draw_pad() {
  const float cx = camera::kPadX;
  const float cy = camera::kPadY;
  circle(cx, cy, camera::kPadOuter + 3, kGap, kGap);
  circle(cx, cy, camera::kPadOuter, shade(kPad, 18), shade(kPad, -22));
  // The cuts between the four arrows.
  for (int i = 0; i < 4; ++i) {
    const float angle = static_cast<float>((45 + 90 * i) * M_PI / 180.0);
    line(cx + camera::kPadInner * std::cos(angle), cy + camera::kPadInner * std::sin(angle),
         cx + camera::kPadOuter * std::cos(angle), cy + camera::kPadOuter * std::sin(angle), 1.5f,
         shade(kPad, -40));
  }
  // The arrows sit a little outside the middle of the ring. Each tip lies s = 7 beyond this radius
  // and its base 0.6 * s = 4.2 inside it.
  const float r = (camera::kPadInner + camera::kPadOuter) / 2 + 2;
  const float s = 7;
  triangle({cx, cy - r - s}, {cx + s, cy - r + s * 0.6f}, {cx - s, cy - r + s * 0.6f}, kArrow);
  triangle({cx, cy + r + s}, {cx - s, cy + r - s * 0.6f}, {cx + s, cy + r - s * 0.6f}, kArrow);
  triangle({cx - r - s, cy}, {cx - r + s * 0.6f, cy - s}, {cx - r + s * 0.6f, cy + s}, kArrow);
  triangle({cx + r + s, cy}, {cx + r - s * 0.6f, cy + s}, {cx + r - s * 0.6f, cy - s}, kArrow);
}

// Called with held = false for the backdrop and with held = true over it in a frame. A held pill
// or circle must therefore cover its released picture, which is why the gap is painted again
// first.
void Window::draw_button(const camera::Button& button, bool held) {
  const float dip = held ? 1 : 0;
  switch (button.shape) {
    case camera::Shape::Pill: {
      const float x = button.cx - button.w / 2;
      const float y = button.cy - button.h / 2;
      rounded_rect(x - 2, y - 2, button.w + 4, button.h + 4, button.h / 2 + 2, kGap, kGap);
      if (held) {
        // Darker at the top than at the bottom, the reverse of a released key, so that it looks
        // pushed in.
        rounded_rect(x, y + dip, button.w, button.h, button.h / 2, shade(kKey, -40), shade(kKey, -25));
      } else {
        rounded_rect(x, y, button.w, button.h, button.h / 2, shade(kKey, 22), shade(kKey, -18));
      }
      break;
    }
    case camera::Shape::Circle: {
      const bool power = button.code == camera::kExit;
      const bool centre = button.code == camera::kSelect;
      const Colour base = power ? kPower : centre ? shade(kKey, 6) : kKey;
      // For a circle button.w is the radius, not the width as for a pill.
      circle(button.cx, button.cy, button.w + (centre ? 3 : 2), kGap, kGap);
      if (held) {
        circle(button.cx, button.cy + dip, button.w, shade(base, -40), shade(base, -25));
      } else {
        circle(button.cx, button.cy, button.w, shade(base, 26), shade(base, -20));
      }
      // The centre's label lies on the key and is covered by the held picture, so it is drawn
      // again, moved by the dip. Other labels stand below their key and remain from the backdrop;
      // a second copy would thicken their soft edges.
      if (centre) {
        label(button.label, button.cx, button.cy + dip, 12, kLabel);
      } else if (*button.label && !held) {
        label(button.label, button.cx, button.cy + button.w + 11, 8.5f, kLabel);
      }
      break;
    }
    default:
      for (const Quarter& q : kQuarters) {
        // The pad's arrows have nothing to draw when released, as draw_pad() has painted the whole
        // ring. Held, the button's quarter is darkened with translucent black.
        if (held && q.code == button.code) {
          ring_quarter(camera::kPadX, camera::kPadY, camera::kPadInner, camera::kPadOuter, q.from,
                       q.to, {0, 0, 0, 110});
        }
      }
      break;
  }
}

// Paints from back to front into whichever target is current: the cached texture, or the window
// itself when there is none. The clear also covers the margins around the body.
void Window::draw_backdrop() {
  SDL_SetRenderDrawColor(renderer_, kLetterbox.r, kLetterbox.g, kLetterbox.b, 255);
  SDL_RenderClear(renderer_);
  draw_body();
  const float x = camera::kLcdX;
  const float y = camera::kLcdY;
  rounded_rect(x - 12, y - 12, camera::kLcdWidth + 24, camera::kLcdHeight + 24, 9, kBezel,
               shade(kBezel, 6));
  draw_led_lenses();
  draw_pad();
  for (const camera::Button& button : camera::kButtons) draw_button(button, false);
}

void Window::render() {
  // What never changes at this size is drawn once into a texture and copied.
  if (!backdrop_ && SDL_RenderTargetSupported(renderer_)) {
    int w = 0;
    int h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    // As large as the output, so copying it does not rescale anything.
    backdrop_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (backdrop_ && SDL_SetRenderTarget(renderer_, backdrop_) == 0) {
      draw_backdrop();
      // Without this the rest of the frame would land in the texture and not in the window.
      SDL_SetRenderTarget(renderer_, nullptr);
    } else if (backdrop_) {
      SDL_DestroyTexture(backdrop_);
      // Null again, so that the branch below draws straight into the window.
      backdrop_ = nullptr;
    }
  }
  if (backdrop_) {
    SDL_RenderCopy(renderer_, backdrop_, nullptr, nullptr);
  } else {
    draw_backdrop();
  }
  const std::int64_t now_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
  draw_lcd();
  draw_lit_leds(now_ms);
  for (const camera::Button& button : camera::kButtons) {
    if (is_held(button.code)) draw_button(button, true);
  }
}

void Window::forget_backdrop() {
  if (backdrop_) SDL_DestroyTexture(backdrop_);
  backdrop_ = nullptr;
}

}  // namespace

// Finds out by really starting SDL's video and shutting it down again, so run_window() begins
// afresh. On false `why` holds the reason.
bool window_available(std::string* why) {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // A variable set to an empty string counts as unset.
  if ((!x11 || !*x11) && (!wayland || !*wayland)) {
    *why = "DISPLAY and WAYLAND_DISPLAY are unset";
    return false;
  }
  set_sdl_hints();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    *why = std::string("SDL: ") + SDL_GetError();
    return false;
  }
  // Without a reachable server SDL falls back to drawing off screen, where nobody sees
  // the window; that counts as no display unless SDL_VIDEODRIVER asked for it.
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  // The driver's name was copied into a string first, as it belongs to the subsystem that ends
  // here.
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  const char* chosen = std::getenv("SDL_VIDEODRIVER");
  // If x11 is empty, the test at the top has already shown that wayland is not, so the message has
  // a name to give.
  if (driver != "x11" && driver != "wayland" && (!chosen || !*chosen)) {
    *why = std::string("cannot reach the display ") + (x11 && *x11 ? x11 : wayland);
    return false;
  }
  return true;
}

// Returns 2 for a bad option, script or recording file, 1 when the display or the application
// fails, and otherwise the feeder's script status.
int run_window(const WindowOptions& options) {
  if (options.zoom < 1 || options.zoom > 4) {
    std::cerr << "plenvik: --zoom must be 1 to 4, not " << options.zoom << "\n";
    return 2;
  }
  // The script is read and its files checked before anything is opened, so a bad script fails
  // without a window appearing.
  Script script;
  const bool playing = !options.events_file.empty();
  if (playing) {
    std::string why;
    if (!parse_script_file(options.events_file, &script, &why) ||
        !check_files(script, host_config().port_width, host_config().port_height, &why)) {
      std::cerr << "plenvik: " << why << "\n";
      return 2;
    }
  }

  // Signals are blocked before any thread starts, so that only the watcher takes them.
  std::atomic<Uint32> quit_event{0};
  // Runs on the watcher's own thread, so it only pushes an event and leaves the exit to the
  // window's loop. quit_event is 0, and nothing is pushed, until the window has registered its
  // types.
  SignalWatcher signals([&quit_event] {
    SDL_Event event{};
    event.type = quit_event.load();
    if (event.type != 0) SDL_PushEvent(&event);
  });

  set_sdl_hints();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::cerr << "plenvik: no display: " << SDL_GetError() << "\n";
    return 1;
  }
  // Declared ahead of the window, so on each return below it is destroyed after the window's
  // textures and renderer.
  struct SdlQuit {
    ~SdlQuit() { SDL_Quit(); }
  } sdl_quit;

  host_config().real_time = true;
  SessionOptions session_options = options.session;
  if (!session_options.output) session_options.output = &std::cout;
  if (!session_options.notes) session_options.notes = &std::cerr;
  Session session(session_options);
  Recorder recorder;
  const auto start = Clock::now();
  if (!options.record_file.empty()) {
    std::string why;
    if (!recorder.open(options.record_file, start, &why)) {
      std::cerr << "plenvik: " << why << "\n";
      return 2;
    }
  }

  // Declared before the feeder and the window, which refer to it, so that it outlives both.
  Waker waker;
  Feeder feeder(session, recorder, playing ? &script : nullptr, std::cout, std::cerr,
                [&waker] { waker.wake(); });
  Window window(options, feeder, waker);
  std::string why;
  if (!window.open(&why)) {
    std::cerr << "plenvik: " << why << "\n";
    return 1;
  }
  // Both types are in place before the change listener is set and the application starts, so its
  // first change can already wake the loop.
  waker.event = window.change_event();
  quit_event = window.quit_event();
  host::set_change_listener([&waker] { waker.wake(); });

  if (!session.start(&why)) {
    // The listener holds a reference to the local waker, so it must be removed before this return
    // as well.
    host::set_change_listener({});
    std::cerr << "plenvik: " << why << "\n";
    return 1;
  }
  feeder.start();

  const bool ended_by_itself = window.run();
  if (!ended_by_itself) {
    // The application did not end in time after the exit key: cut its waits short.
    host::events::shut();
    host::clock::interrupt();
  }
  host::clock::interrupt();
  // The feeder works on the session, so it is stopped first.
  feeder.stop();
  const bool stopped = session.stop(&why);
  // Removed only after the session has stopped, as changes may be reported until then, and before
  // the waker goes out of scope.
  host::set_change_listener({});
  if (!stopped) {
    std::cerr << "plenvik: " << why << "\n";
    return 1;
  }
  return feeder.script_status();
}

}  // namespace sim
