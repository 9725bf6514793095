/*
 * Opens the window and runs its event loop. run() paints when dirty_ is set, sleeps until an
 * event, a blink or the exit deadline, and passes events to handle(). Mouse and keyboard events go
 * through input_, which calls back into perform(), and from there mostly into the feeder's queue.
 * The host's state comes back through change_event_: refresh_state() copies it into members that
 * later paints read. open() must succeed before run(), because painting and the title use the
 * renderer and window it makes.
 */
#include "sim/window/loop.h"

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "host/clock.h"
#include "host/display.h"
#include "host/paths.h"
#include "host/png.h"
#include "sim/run/report.h"

namespace sim {
namespace {

using namespace std::chrono_literals;

constexpr auto kExitGrace = 3s;  // after the exit key, how long the application may take

}  // namespace

// The options, feeder and waker are kept by reference and must outlive the window. start_ is the
// zero of the blink times, shared by wait_timeout() and render() so that waking and drawing agree
// on the phase.
Window::Window(const WindowOptions& options, const RunOptions& run, Feeder& feeder,
               Waker& waker)
    : options_(options),
      run_(run),
      feeder_(feeder),
      waker_(waker),
      start_(Clock::now()),
      input_([this](const camera::Act& act) { perform(act); }) {}

// The painter and the view let go first, while the renderer still exists; their own destructors
// run only after this body. The null checks cover an open() that failed part way.
Window::~Window() {
  painter_.release();
  view_.release();
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
}

bool Window::open(std::string* why) {
  // Reserves two consecutive event numbers, so the quit event is the first plus one. SDL returns
  // the largest Uint32 when too few are left.
  change_event_ = SDL_RegisterEvents(2);
  if (change_event_ == static_cast<Uint32>(-1)) {
    *why = "no SDL user events left";
    return false;
  }
  quit_event_ = change_event_ + 1;
  int zoom = std::clamp(options_.zoom, 1, 4);
  // A window larger than the screen would open mostly off it: the largest zoom that fits.
  SDL_Rect screen{};
  if (SDL_GetDisplayUsableBounds(0, &screen) == 0 && screen.w > 0 && screen.h > 0) {
    // Steps down until both width and height fit, stopping at 1 even if that is still too large.
    // If 4 was asked and 3 is the first to fit, the window opens at 3; the report appears only
    // when the zoom was asked for.
    int fitting = zoom;
    while (fitting > 1 && (camera::kBodyWidth * fitting > screen.w ||
                           camera::kBodyHeight * fitting > screen.h)) {
      --fitting;
    }
    if (fitting != zoom && options_.zoom_asked) {
      report("zoom " + std::to_string(zoom) + " (" +
             std::to_string(static_cast<int>(camera::kBodyWidth) * zoom) + "x" +
             std::to_string(static_cast<int>(camera::kBodyHeight) * zoom) +
             ") does not fit the screen (" + std::to_string(screen.w) + "x" +
             std::to_string(screen.h) + "): zoom " + std::to_string(fitting));
    }
    zoom = fitting;
  }
  window_ = SDL_CreateWindow("Plenvik - starting", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             static_cast<int>(camera::kBodyWidth) * zoom,
                             static_cast<int>(camera::kBodyHeight) * zoom,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
  if (!window_) {
    *why = std::string("cannot open a window: ") + SDL_GetError();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, static_cast<int>(camera::kBodyWidth) / 2,
                           static_cast<int>(camera::kBodyHeight) / 2);
  renderer_ = SDL_CreateRenderer(window_, -1, 0);
  // Falls back to SDL's software renderer when no default one can be made.
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer_) {
    *why = std::string("cannot draw in the window: ") + SDL_GetError();
    return false;
  }
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  painter_.attach(renderer_);
  view_.attach(renderer_);
  layout();
  // Shown only now: making the renderer may replace the window with a new one, and the
  // first, had it been shown, would flash up and vanish.
  SDL_ShowWindow(window_);
  return true;
}

void Window::layout() {
  int w = 0;
  int h = 0;
  // The renderer's output is measured in pixels, which can differ from the window's size on a
  // high-density screen.
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  painter_.fit(w, h, camera::kBodyWidth, camera::kBodyHeight);
  view_.forget_backdrop();
  dirty_ = true;
}

void Window::refresh_state() {
  lcd_ = host::display::lcd_image();
  leds_ = host::leds::state();
  status_ = camera::status_now(exit_requested_);
  // A note lasts until the LCD goes on or off or the application ends. The old one is cleared
  // before the new one is taken, so a note that arrives with such a change is kept.
  if (status_.lcd_on != shown_.lcd_on || status_.ended != shown_.ended) note_.clear();
  shown_ = status_;
  std::string note = feeder_.take_note();
  if (!note.empty()) note_ = note;
  update_title();
  dirty_ = true;
}

void Window::update_title() {
  // Copied again here because request_exit() updates the title without a refresh_state() before
  // it.
  status_.ending = exit_requested_;
  std::string title = camera::title(status_);
  if (feeder_.playing()) {
    title += (feeder_.paused() ? " - paused " : " - playing ") + run_.events_file;
  }
  const std::string recording = feeder_.recording();
  if (!recording.empty()) title += " - recording " + recording;
  if (!note_.empty()) title += " - " + note_;
  if (title != title_) {
    title_ = title;
    SDL_SetWindowTitle(window_, title_.c_str());
  }
}

void Window::request_exit() {
  if (exit_requested_) {
    // A second request does not wait for the application.
    exit_deadline_ = Clock::now();
    return;
  }
  // Set before focus_lost(), so that push() discards whatever acts that call produces; the feeder
  // then drops its queue and goes on to the exit key. The first request allows kExitGrace, while a
  // second moves the deadline to now and run() returns false on its next turn.
  exit_requested_ = true;
  exit_deadline_ = Clock::now() + kExitGrace;
  input_.focus_lost();
  feeder_.request_exit();
  // The application may be in its start-up pause: end it now.
  host::clock::interrupt();
  update_title();
}

void Window::perform(const camera::Act& act) {
  switch (act.kind) {
    case camera::Act::Press:
      return push({InputAction::Press, act.code, 0});
    case camera::Act::Release:
      return push({InputAction::Release, act.code, 0});
    case camera::Act::Type:
      return push({InputAction::Type, 0, act.character});
    case camera::Act::Do:
      break;
  }
  // Only Do acts get this far. Screenshot and Animation are queued to keep their place among the
  // key presses, whereas WindowShot and Pause take effect at once, ahead of anything still
  // waiting.
  switch (act.action) {
    case camera::Action::Screenshot:
      return push({InputAction::Screenshot, 0, 0});
    case camera::Action::Animation:
      return push({InputAction::Animation, 0, 0});
    case camera::Action::WindowShot:
      return window_screenshot();
    case camera::Action::Pause:
      feeder_.toggle_pause();
      return update_title();
    default:
      return;
  }
}

void Window::push(const InputAction& action) {
  // Once an exit is requested, input is dropped without a message; before that, a push the feeder
  // refuses is reported.
  if (exit_requested_) return;
  if (!feeder_.push(action)) report("input dropped (the application is busy)");
}

void Window::window_screenshot() {
  // Draws a fresh frame and reads it before presenting, because SDL leaves the back buffer's
  // contents undefined after a present. The present at the end then shows that same frame.
  render();
  int w = 0;
  int h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  host::Image image;
  image.width = w;
  image.height = h;
  // Three bytes a pixel with no padding between rows, matching the pitch of w * 3 below: 200x100
  // pixels take 60000 bytes in rows of 600.
  image.rgb.resize(static_cast<std::size_t>(w) * h * 3);
  const std::string path = host::free_numbered_path("plenvik-window", "png");
  std::string why;
  if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB24, image.rgb.data(), w * 3) != 0) {
    why = std::string("cannot read the window: ") + SDL_GetError();
  } else if (host::write_png(path, image, &why)) {
    std::error_code ignored;
    std::cout << "window screenshot: " << std::filesystem::absolute(path, ignored).string()
              << std::endl;
    why.clear();
  }
  if (!why.empty()) report(why);
  SDL_RenderPresent(renderer_);
}

void Window::handle_window_event(const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      layout();
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      // Key and mouse releases go elsewhere now: let go of what they held.
      input_.focus_lost();
      break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
      dirty_ = true;
      break;
    default:
      break;
  }
}

void Window::handle(const SDL_Event& event) {
  // Both event numbers are assigned at run time, so they cannot be case labels in the switch
  // below.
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
      view_.forget_backdrop();
      dirty_ = true;
      break;
    case SDL_WINDOWEVENT:
      handle_window_event(event.window);
      break;
    case SDL_MOUSEBUTTONDOWN: {
      const SDL_FPoint p = painter_.body_point(event.button.x, event.button.y);
      input_.mouse_down(camera::button_at(p.x, p.y), event.button.button);
      break;
    }
    case SDL_MOUSEBUTTONUP:
      input_.mouse_up(event.button.button);
      break;
    case SDL_KEYDOWN:
      input_.key_down(event.key);
      break;
    case SDL_KEYUP:
      input_.key_up(event.key);
      break;
    case SDL_TEXTINPUT:
      input_.text_input(event.text.text);
      break;
    default:
      break;
  }
}

// Milliseconds to wait for SDL's next event: none (-1) unless an LED blinks or an
// exit is under way.
int Window::wait_timeout(Clock::time_point now) const {
  int timeout = camera::next_blink_change(
      leds_, std::chrono::duration_cast<std::chrono::milliseconds>(now - start_));
  if (exit_requested_) {
    // The cast cuts off part of a millisecond and the 1 makes up for it, so the wait does not end
    // just short of the deadline and spin. With 2999.4 ms left this gives 3000; a blink due in 400
    // ms would win, and a blink timeout of -1 leaves 3000.
    const int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(exit_deadline_ - now).count() + 1);
    timeout = timeout < 0 ? left : std::min(timeout, left);
  }
  return timeout;
}

bool Window::run() {
  refresh_state();
  for (;;) {
    // Painting comes before the check for the end, so the final state is drawn once. That check in
    // turn precedes the deadline, so an application known to have ended counts as a normal end
    // even when time is up.
    if (dirty_) present();
    if (status_.ended) return true;

    const auto now = Clock::now();
    if (exit_requested_ && now >= exit_deadline_) return false;
    const int timeout = wait_timeout(now);

    SDL_Event event;
    const int got = timeout < 0 ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, timeout);
    if (!got) {
      // An endless wait returns without an event only on an error. Requesting the exit sets a
      // deadline, so the following waits are bounded and the loop can finish.
      if (timeout < 0) {
        report(std::string("the window's events failed: ") + SDL_GetError());
        request_exit();
      }
      dirty_ = true;  // a blink's turn
      continue;
    }
    // Handles everything already queued before painting again, so a burst of events costs one
    // frame.
    handle(event);
    while (SDL_PollEvent(&event)) handle(event);
    if (input_.take_changed()) dirty_ = true;  // a button went down or up
  }
}

void Window::render() {
  // The state points at this window's own copies and is used only during this call. The time is
  // read afresh, so a repaint after a blink's timeout draws the LEDs at their new phase.
  CameraState state;
  state.lcd = &lcd_;
  state.leds = &leds_;
  state.held = [this](std::int32_t code) { return input_.is_held(code); };
  state.now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
  view_.render(state);
}

void Window::present() {
  render();
  SDL_RenderPresent(renderer_);
  dirty_ = false;
}

}  // namespace sim
