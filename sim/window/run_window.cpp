#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <mutex>

#include <unistd.h>

#include "host/application.h"
#include "host/clock.h"
#include "host/events.h"
#include "host/notify.h"
#include "sim/camera/recorder.h"
#include "sim/run/files.h"
#include "sim/run/report.h"
#include "sim/script/script.h"
#include "sim/window/feeder.h"
#include "sim/window/loop.h"
#include "sim/window/lost_display.h"
#include "sim/window/signals.h"
#include "sim/window/waker.h"
#include "sim/window/window.h"

namespace sim {
namespace {

void set_sdl_hints() {
  // SIGINT and SIGTERM are taken by the window's own watcher (they press exit).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // A click that brings the window to the front also presses the button under it.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
}

struct SdlQuit {
  ~SdlQuit() { SDL_Quit(); }
};

// Turns signals into the window's quit event; one that comes before the event exists is
// kept until it does, so that none is lost in the program's first moments.
class QuitRelay {
 public:
  void signal() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (event_ == 0) {
      ++pending_;
    } else {
      push();
    }
  }
  void set_event(Uint32 event) {
    std::lock_guard<std::mutex> lock(mutex_);
    event_ = event;
    for (; pending_ > 0; --pending_) push();
  }
  // Whether a signal came before the event existed, to give up what waits for it.
  bool pending() {
    std::lock_guard<std::mutex> lock(mutex_);
    return pending_ > 0;
  }

 private:
  void push() {
    SDL_Event event{};
    event.type = event_;
    SDL_PushEvent(&event);
  }
  std::mutex mutex_;
  Uint32 event_ = 0;
  int pending_ = 0;
};

// The script to play, checked before anything runs; false after a message.
bool load_played_script(const WindowOptions& options, const RunOptions& run, Script* script) {
  if (run.events_file.empty()) return true;
  std::string why;
  // No output of the session may be the script, a reference or another output.
  RunFiles files;
  if (!parse_script_file(run.events_file, script, &why) ||
      !files.add_input(run.events_file,
                       "the script being played (--events " + run.events_file + ")", &why) ||
      !check_files(*script, run.host.port_width, run.host.port_height, &why, &files)) {
    report(why);
    return false;
  }
  if (!options.record_file.empty() &&
      !files.add_output(options.record_file, {}, "--record", &why)) {
    report("--record: " + why);
    return false;
  }
  return true;
}

// Runs the window's loop over a started session until the application has ended, then
// stops everything. Returns the exit status.
int run_started(Session& session, Feeder& feeder, Window& window, Recorder& recorder) {
  feeder.start();
  const bool ended_by_itself = window.run();
  if (!ended_by_itself) {
    // The application did not end in time after the exit key: cut its waits short.
    host::events::shut();
    host::clock::interrupt();
  }
  host::clock::interrupt();
  feeder.stop();
  std::string why;
  const bool stopped = session.stop(&why);
  host::set_change_listener({});
  if (!stopped) return fail(kExitNoWindow, why);
  if (!recorder.close(&why)) return fail(kExitTrouble, why);
  return feeder.script_status();
}

// Opens the window over `session` and runs it; signals arrive through `quit_event`.
int run_session(const WindowOptions& options, const RunOptions& run, const Script* script,
                Session& session, Recorder& recorder, QuitRelay* quit) {
  Waker waker;
  Feeder feeder(session, recorder, script, std::cout, std::cerr, [&waker] { waker.wake(); });
  feeder.set_capture(run.capture);
  // A played script's `show` draws in the terminal the window was started from.
  feeder.set_show_style(terminal::style_for(run.capture.color, STDOUT_FILENO));
  feeder.set_speed(options.speed);
  Window window(options, run, feeder, waker);
  std::string why;
  if (!window.open(&why)) return fail(kExitNoWindow, why);
  // The application is told to end before the recording is put in place, so that the
  // recording holds every event it was given.
  LostDisplayGuard lost_display([&recorder] {
    host::events::shut();
    host::clock::interrupt();
    host::application::wait_ended(std::chrono::milliseconds(500));
    std::string not_written;
    if (!recorder.close(&not_written)) report(not_written);
  });
  waker.event = window.change_event();
  quit->set_event(window.quit_event());
  host::set_change_listener([&waker] { waker.wake(); });
  if (!session.start(&why)) {
    host::set_change_listener({});
    return fail(kExitNoWindow, why);
  }
  return run_started(session, feeder, window, recorder);
}

}  // namespace

bool window_available(std::string* why) {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!x11 || !*x11) && (!wayland || !*wayland)) {
    *why = "DISPLAY and WAYLAND_DISPLAY are unset";
    return false;
  }
  set_sdl_hints();
  // Only the servers the environment names are tried: probing another one prints its
  // own complaints (Wayland's about XDG_RUNTIME_DIR) before the one line promised.
  const char* chosen_driver = std::getenv("SDL_VIDEODRIVER");
  if (!chosen_driver || !*chosen_driver) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const bool wayland_reachable =
        wayland && *wayland && (*wayland == '/' || (runtime && *runtime));
    if (!(x11 && *x11) && !wayland_reachable) {
      *why = "WAYLAND_DISPLAY is set but XDG_RUNTIME_DIR is not";
      return false;
    }
    std::string drivers = x11 && *x11 ? "x11" : "";
    if (wayland_reachable) drivers += drivers.empty() ? "wayland" : ",wayland";
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    *why = chosen_driver && *chosen_driver
               ? std::string("SDL: ") + SDL_GetError()
               : std::string("cannot reach the display ") + (x11 && *x11 ? x11 : wayland);
    return false;
  }
  // Without a reachable server SDL falls back to drawing off screen, where nobody sees
  // the window; that counts as no display unless SDL_VIDEODRIVER asked for it.
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  const char* chosen = std::getenv("SDL_VIDEODRIVER");
  if (driver != "x11" && driver != "wayland" && (!chosen || !*chosen)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    *why = std::string("cannot reach the display ") + (x11 && *x11 ? x11 : wayland);
    return false;
  }
  // The video stays started for run_window: a server that resets when its last client
  // leaves can refuse a second connection made right after the first one closed.
  return true;
}

int run_window(const WindowOptions& options, const RunOptions& run) {
  if (options.zoom < 1 || options.zoom > 4) {
    return fail(kExitUsage, "--zoom must be 1 to 4, not " + std::to_string(options.zoom));
  }
  Script script;
  if (!load_played_script(options, run, &script)) return kExitUsage;

  // Signals are blocked before any thread starts, so that only the watcher takes them.
  QuitRelay quit;
  SignalWatcher signals([&quit] { quit.signal(); });
  // One that came before the watcher took over is not lost.
  if (options.early_signal != nullptr && *options.early_signal != 0) quit.signal();

  set_sdl_hints();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    return fail(kExitNoWindow, std::string("no display: ") + SDL_GetError());
  }
  SdlQuit sdl_quit;

  SessionOptions session_options;
  session_options.host = run.host;
  session_options.host.real_time = true;  // a person is watching
  session_options.output = &std::cout;
  session_options.notes = &std::cerr;
  Session session(session_options);
  Recorder recorder;
  if (!options.record_file.empty()) {
    std::string why;
    if (!recorder.open(options.record_file, Recorder::Clock::now(), &why,
                       [&quit] { return quit.pending(); })) {
      return fail(quit.pending() ? kExitTrouble : kExitUsage, why);
    }
  }
  const Script* played = run.events_file.empty() ? nullptr : &script;
  return run_session(options, run, played, session, recorder, &quit);
}

}  // namespace sim
