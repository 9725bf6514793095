// The window and its loop: SDL's events in, the camera's state out, until the
// application has ended.
#pragma once
#include <SDL.h>

#include <array>
#include <chrono>
#include <string>

#include "host/devices.h"
#include "host/image.h"
#include "sim/camera/input.h"
#include "sim/camera/status.h"
#include "sim/window/camera_view.h"
#include "sim/window/feeder.h"
#include "sim/window/input.h"
#include "sim/window/painter.h"
#include "sim/window/waker.h"
#include "sim/window/window.h"

namespace sim {

class Window {
 public:
  using Clock = std::chrono::steady_clock;

  Window(const WindowOptions& options, const RunOptions& run, Feeder& feeder, Waker& waker);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  bool open(std::string* why);
  // Runs until the application has ended; false if it had to be cut off.
  bool run();
  Uint32 change_event() const { return change_event_; }
  Uint32 quit_event() const { return quit_event_; }

 private:
  void handle(const SDL_Event& event);
  void handle_window_event(const SDL_WindowEvent& event);
  int wait_timeout(Clock::time_point now) const;
  void refresh_state();
  void request_exit();
  void update_title();
  void layout();
  void render();
  void present();
  void perform(const camera::Act& act);
  void push(const InputAction& action);
  void window_screenshot();

  const WindowOptions& options_;
  const RunOptions& run_;
  Feeder& feeder_;
  Waker& waker_;
  Clock::time_point start_;

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  Uint32 change_event_ = 0;
  Uint32 quit_event_ = 0;
  Painter painter_;
  CameraView view_{painter_};
  WindowInput input_;
  bool dirty_ = true;

  // What the host showed at the last change.
  host::Image lcd_;
  std::array<host::leds::Led, 4> leds_{};
  camera::Status status_;
  camera::Status shown_;  // the status the title's note was made in
  std::string note_;  // said in the title after the state, until the state changes
  std::string title_;

  bool exit_requested_ = false;
  Clock::time_point exit_deadline_{};
};

}  // namespace sim
