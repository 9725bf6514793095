// The window's idle CPU and its key-to-frame latency, under a private Xvfb server with
// keys pressed through xdotool (the way a user's keyboard reaches it).
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/paired.h"
#include "bench/common/spawn.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Bounds the polling in key_to_frame, so a key press that changes no pixel ends the benchmark with
// an error instead of looping forever.
constexpr auto kFrameTimeout = 2s;

using bench::spawn;
using bench::wait_for;

// Runs `argv` to its end; true when it exits with 0, its standard output in `output`.
bool run(const std::vector<std::string>& argv, std::string* output = nullptr) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return false;
  const pid_t child = spawn(argv, pipe_fds[1]);
  // The parent's copy of the write end has to go first: while it stays open, the read loop below
  // never sees end of file.
  close(pipe_fds[1]);
  std::string text;
  char buffer[256];
  for (ssize_t got; (got = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, got);
  close(pipe_fds[0]);
  // The wait comes after the pipe is drained, since a child with more output than the pipe holds
  // would block on its write and never exit.
  if (child < 0 || wait_for(child) != 0) return false;
  if (output) *output = text;
  return true;
}

// Time the process has run on a processor, all its threads, in nanoseconds.
long long cpu_ns(pid_t pid) {
  long long total = 0;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (!dir) return -1;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    // The first field of schedstat is the thread's time on a processor in nanoseconds. A thread
    // that ends between readdir and this open fails to read and adds nothing.
    std::ifstream in(tasks + "/" + entry->d_name + "/schedstat");
    long long on_cpu = 0;
    if (in >> on_cpu) total += on_cpu;
  }
  closedir(dir);
  return total;
}

// Xvfb on a display it picks, and the simulator's window on it, for the whole run.
class WindowRun {
 public:
  WindowRun() { ok_ = start(); }
  ~WindowRun() {
    // Teardown runs in reverse of start(), with the server last because the connection and the
    // window both depend on it. Each step has its own guard, as start() can give up at any point
    // and leave the later members at their defaults.
    if (x_) XCloseDisplay(x_);
    if (plenvik_ > 0) {
      kill(plenvik_, SIGTERM);
      wait_for(plenvik_);
    }
    if (xvfb_ > 0) {
      kill(xvfb_, SIGTERM);
      wait_for(xvfb_);
    }
  }

  bool ok() const { return ok_; }
  const std::string& why() const { return why_; }
  pid_t pid() const { return plenvik_; }

  // The window's pixels as the X server holds them.
  std::vector<char> grab() {
    std::vector<char> pixels;
    XImage* image = XGetImage(x_, window_, 0, 0, width_, height_, AllPlanes, ZPixmap);
    if (!image) return pixels;
    // The pixels are copied because XDestroyImage frees the image's own data. bytes_per_line
    // includes any row padding.
    pixels.assign(image->data, image->data + static_cast<std::size_t>(image->bytes_per_line) * image->height);
    XDestroyImage(image);
    return pixels;
  }

  // Presses and releases `key` (an X key name) for the focused window.
  pid_t press(const std::string& key) { return spawn({"xdotool", "key", "--delay", "0", key}); }

 private:
  bool start() {
    if (access("/usr/bin/Xvfb", X_OK) != 0) return fail("Xvfb is not installed");
    int display_fds[2];
    if (pipe(display_fds) != 0) return fail("no pipe");
    xvfb_ = spawn({"Xvfb", "-displayfd", std::to_string(display_fds[1]), "-screen", "0",
                   "1400x900x24", "-nolisten", "tcp", "-noreset"});
    // With this end closed, a server that dies before it reports its display number ends the read
    // loop with an empty number instead of hanging it.
    close(display_fds[1]);
    std::string number;
    char c;
    while (read(display_fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(display_fds[0]);
    if (xvfb_ < 0 || number.empty()) return fail("Xvfb did not start");
    // Must precede XOpenDisplay(nullptr), which takes the display name from this variable. A
    // reported 99 becomes ":99", replacing any desktop display already set.
    setenv("DISPLAY", (":" + number).c_str(), 1);
    x_ = XOpenDisplay(nullptr);
    if (!x_) return fail("cannot open the Xvfb display");
    if (!run({"xdotool", "version"})) return fail("xdotool is not installed");

    plenvik_ = spawn({PLENVIK_PROGRAM});
    if (plenvik_ < 0) return fail("cannot start plenvik");
    std::string id;
    // --sync blocks until a matching window is visible, and timeout turns an endless wait into a
    // non-zero exit after 10 seconds, which run() reports as false.
    if (!run({"timeout", "10", "xdotool", "search", "--sync", "--onlyvisible", "--pid",
              std::to_string(plenvik_)},
             &id) ||
        id.empty()) {
      return fail("the plenvik window did not appear");
    }
    // strtoul stops at the first newline, so the first id counts if several are printed.
    window_ = std::strtoul(id.c_str(), nullptr, 10);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(x_, window_, &attributes)) return fail("no window attributes");
    width_ = attributes.width;
    height_ = attributes.height;
    run({"xdotool", "windowfocus", "--sync", std::to_string(window_)});
    // The start-up screen stays 1.3 s; then the main screen stands still.
    std::this_thread::sleep_for(2s);
    return true;
  }

  bool fail(const std::string& why) {
    why_ = why;
    return false;
  }

  bool ok_ = false;
  std::string why_;
  // Any value above 0 is a child to stop. The destructor's test matters, because kill with pid -1
  // signals every process the user may signal.
  pid_t xvfb_ = -1;
  pid_t plenvik_ = -1;
  Display* x_ = nullptr;
  Window window_ = 0;
  int width_ = 0;
  int height_ = 0;
};

WindowRun& window_run() {
  // Started by the first benchmark that asks and shared by the rest until the program exits. A
  // failed start is kept too, so each benchmark then skips with the same reason.
  static WindowRun run;
  return run;
}

void idle_cpu(benchmark::State& state) {
  WindowRun& window = window_run();
  if (!window.ok()) {
    state.SkipWithError(window.why().c_str());
    return;
  }
  double percent = 0;
  for (auto _ : state) {
    const long long before = cpu_ns(window.pid());
    const auto start = Clock::now();
    std::this_thread::sleep_for(1s);
    const long long used = cpu_ns(window.pid()) - before;
    const double wall = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    // Divides by the measured time because sleep_for may overrun: 5,000,000 ns used in
    // 1,000,000,000 ns gives 0.5. Several busy threads can exceed 100.
    percent = 100.0 * static_cast<double>(used) / wall;
  }
  state.counters["cpu_percent"] = percent;
  state.SetLabel("window on its main screen, no input");
}

// From the start of `xdotool key` to the first changed frame the X server holds.
void key_to_frame(benchmark::State& state) {
  WindowRun& window = window_run();
  if (!window.ok()) {
    state.SkipWithError(window.why().c_str());
    return;
  }
  // Alternating directions moves the highlight there and back, so that each press has a change to
  // show.
  bool right = true;
  for (auto _ : state) {
    // Taken before the key is sent, or a fast redraw could already be in the reference picture.
    const std::vector<char> before = window.grab();
    const auto start = Clock::now();
    const pid_t xdotool = window.press(right ? "Right" : "Left");
    right = !right;
    // Polls without sleeping; each grab is a round trip to the server, so the latency is resolved
    // to about one grab.
    while (window.grab() == before && Clock::now() - start < kFrameTimeout) {
    }
    // Read before wait_for, which keeps the rest of xdotool's run out of the latency. The wait
    // still comes before the timeout check, so the child is reaped on both paths.
    const auto end = Clock::now();
    wait_for(xdotool);
    if (end - start >= kFrameTimeout) {
      state.SkipWithError("no new frame after an arrow key");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.SetLabel("arrow keys by turns");
}

// xdotool's own run with a key the window ignores.
void key_to_frame_baseline(benchmark::State& state) {
  WindowRun& window = window_run();
  if (!window.ok()) {
    state.SkipWithError(window.why().c_str());
    return;
  }
  for (auto _ : state) {
    const auto start = Clock::now();
    // Timed to xdotool's exit, as no frame change is expected here.
    wait_for(window.press("F5"));
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.SetLabel("xdotool key F5, ignored");
}

BENCHMARK(idle_cpu)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
// UseManualTime makes the reported time the one given to SetIterationTime, leaving out the first
// grab and the final wait.
BENCHMARK(key_to_frame)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(key_to_frame_baseline)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  bench::check_counter("idle_cpu", "cpu_percent", 1.0, false, "%",
                       "processor time of every thread of the idle window over 1 s");
  bench::compare_difference("key_to_frame", "key_to_frame_baseline", 0,
                            "key-to-frame latency: from starting xdotool key to the changed "
                            "frame in the X server, minus xdotool's own run");
  return bench::run_main(argc, argv);
}
