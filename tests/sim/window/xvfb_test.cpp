// The built `plenvik` window under a private Xvfb server: real key presses and clicks
// through xdotool, screenshots, recordings replayed headless, and the ways it ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/image.h"
#include "host/png.h"
#include "sim/script/keys.h"
#include "sim/script/script.h"
#include "sim/camera/back.h"
#include "tests/common/webp_frames.h"

// x11_close.cpp
bool send_close(const std::string& window_id);
void* watch_maps();  // a connection that hears of every window mapped from now on
std::vector<std::string> mapped_windows(void* watch);  // ids mapped since the last call
void end_watch(void* watch);

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const char* kXvfb = "/usr/bin/Xvfb";

std::string binary_dir() {
  const char* dir = std::getenv("PLENVIK_BINARY_DIR");
  return dir ? dir : ".";
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A child process with its output in files.
struct Child {
  pid_t pid = -1;
  fs::path out;
  fs::path err;
  std::optional<int> status;  // exit status once it has ended (-1: killed by a signal)

  // Waits for the end for at most `timeout`; the exit status, or nullopt on time-out.
  std::optional<int> wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!status) {
      int raw = 0;
      const pid_t done = ::waitpid(pid, &raw, WNOHANG);
      if (done == pid) {
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        break;
      }
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      std::this_thread::sleep_for(10ms);
    }
    return status;
  }
  ~Child() {
    if (pid > 0 && !status) {
      ::kill(pid, SIGKILL);
      int raw = 0;
      ::waitpid(pid, &raw, 0);
    }
  }
};

// Starts `argv` in `cwd` with its output in `cwd`/NAME.out and .err.
void spawn(Child* child, const std::vector<std::string>& argv, const fs::path& cwd,
           const std::string& name) {
  child->out = cwd / (name + ".out");
  child->err = cwd / (name + ".err");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    const int out = ::open(child->out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(child->err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  child->pid = pid;
}

// Runs a command to its end; its standard output.
std::string run_capture(const std::string& command, int* status = nullptr) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int raw = ::pclose(pipe);
  if (status) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return output;
}

std::string trim(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// Starts a private Xvfb server that ends or resets as `lifetime` says (-noreset,
// -terminate), on a display number it picks itself; that display (":N"), or empty when it
// did not start.
std::string start_xvfb(const char* lifetime, pid_t* server) {
  if (::access(kXvfb, X_OK) != 0) return "";
  int fds[2];
  if (::pipe(fds) != 0) return "";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // the server goes with the tests, however they end
    ::close(fds[0]);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 1);
    ::dup2(null, 2);
    const std::string fd = std::to_string(fds[1]);
    ::execl(kXvfb, kXvfb, "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
            "tcp", lifetime, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  *server = pid;
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  while (::poll(&p, 1, 15000) > 0) {
    char c;
    if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  ::close(fds[0]);
  return number.empty() ? "" : ":" + number;
}

// One Xvfb server for the whole binary, on a display number it picks itself.
class XvfbTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // -noreset: a server that resets when its last client leaves refuses the next for a moment.
    display_ = start_xvfb("-noreset", &server_pid_);
    if (display_.empty()) return;
    ::setenv("DISPLAY", display_.c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
  }

  static void TearDownTestSuite() {
    if (server_pid_ > 0) {
      ::kill(server_pid_, SIGTERM);
      int raw = 0;
      ::waitpid(server_pid_, &raw, 0);
      server_pid_ = -1;
    }
  }

  void SetUp() override {
    if (::access(kXvfb, X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
    ASSERT_FALSE(display_.empty()) << "Xvfb did not start";
    int status = 0;
    run_capture("xdotool version >/dev/null 2>&1", &status);
    ASSERT_EQ(status, 0) << "xdotool is missing (Debian package xdotool)";
    std::string folder =
        (fs::temp_directory_path() / "plenvik-window-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    dir_ = folder;
  }

  void TearDown() override {
    if (!dir_.empty() && !HasFailure()) fs::remove_all(dir_);
  }

  // Starts the window at zoom 1 with `args` after the program's name.
  void start(Child* child, std::vector<std::string> args, const std::string& name = "plenvik") {
    args.insert(args.begin(), binary_dir() + "/plenvik");
    spawn(child, args, dir_, name);
  }

  // The id of the window once it shows, or empty after 20 s.
  static std::string wait_window(Child* child) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    bool told = false;
    while (std::chrono::steady_clock::now() < deadline) {
      // By the window's process only: by its title it could be the window of an earlier
      // test's program that the server has not taken down yet.
      const std::string id = trim(run_capture("xdotool search --onlyvisible --pid " +
                                              std::to_string(child->pid) + " 2>/dev/null | head -1"));
      if (!id.empty()) return id;
      if (std::chrono::steady_clock::now() > deadline - 17s && !told) {
        told = true;
        std::cerr << "no window after 3 s: "
                  << run_capture("xwininfo -root -tree 2>&1 | head -20; xdotool search --pid " +
                                 std::to_string(child->pid) + " getwindowname %@ 2>&1") << "\n";
      }
      if (child->wait(0ms)) {
        ADD_FAILURE() << "the window's program ended with status " << *child->status << ": "
                      << read_file(child->out) << read_file(child->err);
        return "";
      }
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "no window; the tree: "
                  << run_capture("xwininfo -root -tree 2>&1 | grep -i plenvik; xdotool search --pid " +
                                 std::to_string(child->pid) + " 2>&1");
    return "";
  }

  static std::string title(const std::string& window) {
    return trim(run_capture("xdotool getwindowname " + window + " 2>/dev/null"));
  }

  // Waits up to 10 s for the title to read `want`; the last title seen.
  static std::string wait_title(const std::string& window, const std::string& want) {
    std::string seen;
    for (int i = 0; i < 200; ++i) {
      seen = title(window);
      if (seen == want) break;
      std::this_thread::sleep_for(50ms);
    }
    return seen;
  }

  static void xdotool(const std::string& args) {
    int status = 0;
    run_capture("xdotool " + args + " 2>&1", &status);
    EXPECT_EQ(status, 0) << "xdotool " << args;
  }

  // Clicks `button` of the camera's back with mouse button `mouse` (1 left, 3 right);
  // at zoom 1 the window's pixels are the body's units.
  static void click(const std::string& window, std::int32_t code, int mouse = 1) {
    const float ring = (sim::camera::kPadInner + sim::camera::kPadOuter) / 2;
    for (const auto& b : sim::camera::kButtons) {
      if (b.code != code) continue;
      float x = b.cx;
      float y = b.cy;
      if (b.shape == sim::camera::Shape::PadUp) y -= ring;
      if (b.shape == sim::camera::Shape::PadDown) y += ring;
      if (b.shape == sim::camera::Shape::PadLeft) x -= ring;
      if (b.shape == sim::camera::Shape::PadRight) x += ring;
      xdotool("mousemove --window " + window + " " + std::to_string(static_cast<int>(x)) + " " +
              std::to_string(static_cast<int>(y)) + " click " + std::to_string(mouse));
      return;
    }
    ADD_FAILURE() << "no button for code " << code;
  }

  // Waits up to 20 s for a line "screenshot: PATH" on the child's output; the path.
  static std::string wait_screenshot(Child* child, int nth = 1) {
    for (int i = 0; i < 400; ++i) {
      std::istringstream lines(read_file(child->out));
      std::string line;
      int seen = 0;
      while (std::getline(lines, line)) {
        if (line.rfind("screenshot: ", 0) == 0 && ++seen == nth) return line.substr(12);
      }
      std::this_thread::sleep_for(50ms);
    }
    return "";
  }

  // Runs `plenvik --headless --events FILE` in the test's folder; its exit status.
  int replay(const fs::path& script, std::string* err) {
    Child child;
    spawn(&child, {binary_dir() + "/plenvik", "--headless", "--events", script.string()}, dir_,
          "replay");
    const std::optional<int> status = child.wait(60s);
    *err = read_file(child.err);
    return status.value_or(-2);
  }

  static pid_t server_pid_;
  static std::string display_;
  fs::path dir_;
};

pid_t XvfbTest::server_pid_ = -1;
std::string XvfbTest::display_;

// Key codes as the script names them.
std::vector<std::string> recorded_buttons(const fs::path& path) {
  sim::Script script;
  std::string error;
  EXPECT_TRUE(sim::parse_script_file(path.string(), &script, &error)) << error;
  std::vector<std::string> events;
  for (const sim::Command& c : script.commands) {
    if (c.kind == sim::CommandKind::Press || c.kind == sim::CommandKind::Release) {
      events.push_back(c.word + " " + sim::key_name(c.key));
    } else if (c.kind == sim::CommandKind::Type) {
      events.push_back("type " + c.text);
    }
  }
  return events;
}

TEST_F(XvfbTest, KeysAndAClickRecordASessionThatReplaysHeadlessToTheSameScreen) {
  Child window;
  start(&window, {"--zoom", "1", "--record", "session.txt"});
  const std::string id = wait_window(&window);
  ASSERT_FALSE(id.empty()) << read_file(window.err);
  xdotool("windowfocus --sync " + id);
  xdotool("type --delay 30 12+3");
  click(id, kEMButtonSoftDelete);  // the soft key under "Delete" takes the 3 away
  xdotool("type --delay 30 4=");
  xdotool("key Left Left Up F12");
  const std::string shot = wait_screenshot(&window);
  ASSERT_FALSE(shot.empty()) << read_file(window.err);
  xdotool("key q");
  ASSERT_EQ(window.wait(10s), 0) << read_file(window.err);

  EXPECT_EQ(recorded_buttons(dir_ / "session.txt"),
            (std::vector<std::string>{"type 1", "type 2", "type +", "type 3", "press delete2",
                                      "release delete2", "type 4", "type =", "press left",
                                      "release left", "press left", "release left", "press up",
                                      "release up"}));

  // After the accepted "=" and at the end, the LCD's text: the recording checks itself,
  // and fails at the first of those lines when the result changes.
  const std::string recorded = read_file(dir_ / "session.txt");
  std::vector<std::string> expected;
  std::istringstream lines(recorded);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("expect-text ", 0) == 0 || line == "type =") expected.push_back(line);
  }
  EXPECT_EQ(expected, (std::vector<std::string>{"type =", "expect-text \"16\"", "expect-text \"16\""}))
      << recorded;
  std::string err;
  EXPECT_EQ(replay(dir_ / "session.txt", &err), 0) << err;
  const std::size_t first = recorded.find("expect-text \"16\"");
  ASSERT_NE(first, std::string::npos);
  std::string changed = recorded;
  changed.replace(first, 16, "expect-text \"17\"");
  std::ofstream(dir_ / "changed.txt") << changed;
  const std::string at = "changed.txt:" +
      std::to_string(std::count(recorded.begin(), recorded.begin() + first, '\n') + 1) + ": ";
  EXPECT_EQ(replay(dir_ / "changed.txt", &err), 1) << err;
  EXPECT_NE(err.find(at), std::string::npos) << err;

  // The recording, replayed headless, ends on the screen the window showed.
  std::ofstream(dir_ / "check.txt") << recorded << "expect-text \"16\"\n"
                                    << "expect-cursor 0 2\n"
                                    << "expect-screen " << shot << "\n";
  EXPECT_EQ(replay(dir_ / "check.txt", &err), 0) << err;
}

TEST_F(XvfbTest, RightClickHoldsAButtonWhileAnotherIsPressed) {
  Child window;
  start(&window, {"--zoom", "1", "--record", "session.txt"});
  const std::string id = wait_window(&window);
  ASSERT_FALSE(id.empty()) << read_file(window.err);
  click(id, kEMButtonRight, 3);  // held down
  click(id, kEMButtonDown, 1);   // pressed and released while right is held
  click(id, kEMButtonRight, 1);  // the next click lets right go
  click(id, kEMButtonLcd, 1);
  EXPECT_EQ(wait_title(id, "Plenvik - LCD off"), "Plenvik - LCD off");
  click(id, kEMButtonExit, 1);
  ASSERT_EQ(window.wait(10s), 0) << read_file(window.err);
  EXPECT_EQ(recorded_buttons(dir_ / "session.txt"),
            (std::vector<std::string>{"press right", "press down", "release down",
                                      "release right", "press lcd", "release lcd"}));
}

TEST_F(XvfbTest, LcdToggleKeyDarkensTheLcdAndSaysSoInTheTitle) {
  Child window;
  start(&window, {"--zoom", "1"});
  const std::string id = wait_window(&window);
  ASSERT_FALSE(id.empty()) << read_file(window.err);
  EXPECT_EQ(wait_title(id, "Plenvik - running"), "Plenvik - running");
  xdotool("windowfocus --sync " + id);
  xdotool("key l F12");
  EXPECT_EQ(wait_title(id, "Plenvik - LCD off - saved plenvik-lcd-1.png"),
            "Plenvik - LCD off - saved plenvik-lcd-1.png");
  const std::string shot = wait_screenshot(&window);
  ASSERT_FALSE(shot.empty());
  host::Image image;
  std::string why;
  ASSERT_TRUE(host::read_png(shot, &image, &why)) << why;
  ASSERT_EQ(image.width, sim::camera::kLcdWidth);
  ASSERT_EQ(image.height, sim::camera::kLcdHeight);
  int bright = 0;
  for (std::uint8_t v : image.rgb) bright += v > 40;
  EXPECT_EQ(bright, 0) << "the LCD should be dark while its controller is off";

  xdotool("key l");
  EXPECT_EQ(wait_title(id, "Plenvik - running"), "Plenvik - running");
  xdotool("key Escape");
  xdotool("key q");
  EXPECT_EQ(window.wait(10s), 0) << read_file(window.err);
}

// Waits up to 20 s for the `nth` line starting with `prefix` on `text_of()`; its rest.
template <typename Read>
std::string wait_line(Read text_of, const std::string& prefix, int nth = 1) {
  for (int i = 0; i < 400; ++i) {
    std::istringstream lines(text_of());
    std::string line;
    int seen = 0;
    while (std::getline(lines, line)) {
      if (line.rfind(prefix, 0) == 0 && ++seen == nth) return line.substr(prefix.size());
    }
    std::this_thread::sleep_for(50ms);
  }
  return "";
}

TEST_F(XvfbTest, F10RecordsTheLcdAndClosingTheWindowKeepsARecordingInProgress) {
  Child window;
  start(&window, {"--zoom", "1"});
  const std::string id = wait_window(&window);
  ASSERT_FALSE(id.empty()) << read_file(window.err);
  EXPECT_EQ(wait_title(id, "Plenvik - running"), "Plenvik - running");
  xdotool("windowfocus --sync " + id);
  xdotool("key F10");
  EXPECT_EQ(wait_title(id, "Plenvik - running - recording plenvik-animation-1.webp"),
            "Plenvik - running - recording plenvik-animation-1.webp");
  xdotool("type --delay 30 12+3=");
  xdotool("key F12 F10");
  const auto out = [&window] { return read_file(window.out); };
  const std::string shot = wait_line(out, "screenshot: ");
  const std::string first = wait_line(out, "animation: ");
  ASSERT_FALSE(first.empty()) << read_file(window.out) << read_file(window.err);
  EXPECT_EQ(wait_title(id, "Plenvik - running - saved plenvik-animation-1.webp"),
            "Plenvik - running - saved plenvik-animation-1.webp");
  xdotool("key F10 Left");
  EXPECT_FALSE(wait_line(out, "recording: ", 2).empty()) << read_file(window.out);
  xdotool("key q");
  ASSERT_EQ(window.wait(10s), 0) << read_file(window.err);

  const std::string text = read_file(first);
  test::DecodedAnimation animation;
  std::string why;
  ASSERT_TRUE(test::decode_animation(std::vector<std::uint8_t>(text.begin(), text.end()),
                                     &animation, &why)) << why;
  // The main screen as it stood, then at least the five characters' selects.
  ASSERT_GE(animation.frames.size(), 6u);
  host::Image end;
  ASSERT_TRUE(host::read_png(shot, &end, &why)) << why;
  EXPECT_TRUE(animation.frames.back().image == end) << "the last frame is the LCD at F12";
  EXPECT_EQ(animation.frames.back().duration_ms, 2000);
  for (const auto& frame : animation.frames) EXPECT_GE(frame.duration_ms, 200);

  const std::string second = read_file(dir_ / "plenvik-animation-2.webp");
  test::DecodedAnimation kept;
  ASSERT_TRUE(test::decode_animation(std::vector<std::uint8_t>(second.begin(), second.end()),
                                     &kept, &why)) << why;
  EXPECT_EQ(kept.frames.size(), 2u) << "the LCD at the second F10, then the Left arrow";
}

// Making the renderer can replace the window SDL made first: only the last one may show,
// or whoever looks for the window can find one that is about to go.
TEST_F(XvfbTest, ShowsOnlyTheWindowItKeeps) {
  void* watch = watch_maps();
  ASSERT_NE(watch, nullptr);
  Child window;
  start(&window, {"--zoom", "1"});
  const std::string id = wait_window(&window);
  ASSERT_FALSE(id.empty()) << read_file(window.err);
  EXPECT_EQ(wait_title(id, "Plenvik - running"), "Plenvik - running");
  EXPECT_EQ(mapped_windows(watch),
            std::vector<std::string>{std::to_string(std::stoul(id, nullptr, 0))});
  end_watch(watch);
  xdotool("windowfocus --sync " + id);
  xdotool("key q");
  EXPECT_EQ(window.wait(10s), 0) << read_file(window.err);
}

TEST_F(XvfbTest, HeldKeyEntersItsCharacterOnce) {
  Child window;
  start(&window, {"--zoom", "1", "--record", "session.txt"});
  const std::string id = wait_window(&window);
  ASSERT_FALSE(id.empty()) << read_file(window.err);
  xdotool("windowfocus --sync " + id);
  // Held long past the server's auto-repeat delay (660 ms by default).
  xdotool("keydown 7");
  std::this_thread::sleep_for(1500ms);
  xdotool("keyup 7");
  xdotool("keydown Right");
  std::this_thread::sleep_for(1500ms);
  xdotool("keyup Right");
  xdotool("key q");
  ASSERT_EQ(window.wait(10s), 0) << read_file(window.err);
  EXPECT_EQ(recorded_buttons(dir_ / "session.txt"),
            (std::vector<std::string>{"type 7", "press right", "release right"}));
}

// The ways to end the window from outside, during the firmware message's ten-second pause.
enum class Ending { CloseWindow, Terminate, Interrupt };

class XvfbEnding : public XvfbTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(XvfbEnding, EndsAtOnceEvenDuringTheApplicationsPause) {
  Child window;
  start(&window, {"--zoom", "1", "--firmware", "1.0.3"});
  const std::string id = wait_window(&window);
  ASSERT_FALSE(id.empty()) << read_file(window.err);
  EXPECT_EQ(wait_title(id, "Plenvik - running"), "Plenvik - running");
  std::this_thread::sleep_for(300ms);
  switch (GetParam()) {
    case Ending::CloseWindow: ASSERT_TRUE(send_close(id)); break;
    case Ending::Terminate: ::kill(window.pid, SIGTERM); break;
    case Ending::Interrupt: ::kill(window.pid, SIGINT); break;
  }
  // Far less than the ten-second message: a longer wait means the pause was not cut short.
  EXPECT_EQ(window.wait(6s), 0) << read_file(window.err);
}

INSTANTIATE_TEST_SUITE_P(Ways, XvfbEnding,
                         ::testing::Values(Ending::CloseWindow, Ending::Terminate, Ending::Interrupt),
                         [](const ::testing::TestParamInfo<Ending>& info) {
                           switch (info.param) {
                             case Ending::CloseWindow: return "CloseWindow";
                             case Ending::Terminate: return "Terminate";
                             default: return "Interrupt";
                           }
                         });

// Whether `child` catches SIGINT and SIGTERM, as /proc shows it.
bool signals_caught(const Child& child) {
  std::istringstream status(read_file("/proc/" + std::to_string(child.pid) + "/status"));
  const unsigned long long both = (1ULL << (SIGINT - 1)) | (1ULL << (SIGTERM - 1));
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigCgt:", 0) == 0) {
      return (std::stoull(line.substr(7), nullptr, 16) & both) == both;
    }
  }
  return false;
}

// Waits up to 20 s for the child to catch SIGINT and SIGTERM.
bool wait_signals_taken(Child* child) {
  for (int i = 0; i < 2000; ++i) {
    if (signals_caught(*child)) return true;
    if (child->wait(0ms)) return false;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// A signal from the program's first moments on ends it as the window ends: the exit key
// is pressed once the application runs, and the status is 0, never death by the signal.
// The first moments start where the program's own code does: the signals are caught
// from there on, before the window module is loaded.
TEST_F(XvfbTest, ASignalAtAnyMomentOfTheStartEndsTheProgram) {
  for (const int signal_number : {SIGINT, SIGTERM}) {
    for (const int delay_ms : {0, 2, 10, 50, 200}) {
      Child window;
      start(&window, {"--zoom", "1"}, "early");
      ASSERT_TRUE(wait_signals_taken(&window))
          << "the program does not catch SIGINT and SIGTERM from its start: "
          << read_file(window.err);
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
      ::kill(window.pid, signal_number);
      EXPECT_EQ(window.wait(20s), 0) << "signal " << signal_number << " at " << delay_ms
                                     << " ms: " << read_file(window.err);
    }
  }
}

// A FIFO given to --record blocks its writer until a reader comes: a signal meanwhile
// ends the program with a line instead of being kept for a window that never opens.
TEST_F(XvfbTest, ASignalWhileARecordingFifoHasNoReaderEndsTheProgram) {
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  for (const int signal_number : {SIGINT, SIGTERM}) {
    Child window;
    start(&window, {"--zoom", "1", "--record", "fifo"}, "fifo");
    ASSERT_TRUE(wait_signals_taken(&window)) << read_file(window.err);
    ::kill(window.pid, signal_number);
    EXPECT_EQ(window.wait(20s), 3) << "signal " << signal_number;
    EXPECT_EQ(read_file(window.err),
              "plenvik: --record: fifo: no reader opened the FIFO before the end was asked\n");
  }
}

// The X server going away ends the window at once: one line, exit status 3, and the
// recording of what was done before, in place, with no temporary file left.
TEST_F(XvfbTest, ALostDisplayEndsTheWindowAndKeepsItsRecording) {
  pid_t server = -1;
  const std::string display = start_xvfb("-noreset", &server);
  ASSERT_FALSE(display.empty()) << "a second Xvfb did not start";
  struct ServerEnd {
    pid_t& pid;
    ~ServerEnd() {
      if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    }
  } server_end{server};
  ::setenv("DISPLAY", display.c_str(), 1);
  Child window;
  start(&window, {"--zoom", "1", "--record", "session.txt"}, "lost");
  const std::string id = wait_window(&window);
  if (!id.empty()) {
    xdotool("windowfocus --sync " + id);
    xdotool("type --delay 30 12+");
    xdotool("key F12");  // screenshots come once every earlier key has been handled
  }
  const std::string shot = id.empty() ? "" : wait_screenshot(&window);
  ::setenv("DISPLAY", display_.c_str(), 1);
  ASSERT_FALSE(shot.empty()) << read_file(window.err);

  ::kill(server, SIGTERM);
  ::waitpid(server, nullptr, 0);
  server = -1;
  EXPECT_EQ(window.wait(30s), 3) << read_file(window.err);
  EXPECT_EQ(read_file(window.err), "plenvik: lost the display " + display + ": the window is gone\n");
  EXPECT_EQ(recorded_buttons(dir_ / "session.txt"),
            (std::vector<std::string>{"type 1", "type 2", "type +"}));
  for (const auto& entry : fs::directory_iterator(dir_)) {
    EXPECT_NE(entry.path().filename().string().rfind(".plenvik-", 0), 0u) << entry.path();
  }
}

// A server that goes when its last client leaves (-terminate) is gone before any second
// connection: the window connects once, for its whole run.
TEST_F(XvfbTest, OpensOnAServerThatEndsWhenItsLastClientLeaves) {
  Child server;
  const std::string display = start_xvfb("-terminate", &server.pid);
  ASSERT_FALSE(display.empty()) << "the second Xvfb did not start";
  std::ofstream(dir_ / "exit.txt") << "tap exit\n";
  Child window;
  spawn(&window, {"/usr/bin/env", "DISPLAY=" + display, binary_dir() + "/plenvik", "--zoom", "1",
                  "--events", "exit.txt"},
        dir_, "terminating");
  EXPECT_EQ(window.wait(60s), 0) << read_file(window.err);
  EXPECT_EQ(read_file(window.err), "");
  ::kill(server.pid, SIGTERM);
  server.wait(20s);
}

TEST_F(XvfbTest, AZoomTooLargeForTheScreenIsFittedAndSaidSo) {
  Child window;
  start(&window, {"--zoom", "4"});  // the server's screen is 1024x768
  const std::string id = wait_window(&window);
  ASSERT_FALSE(id.empty()) << read_file(window.err);
  const std::string geometry = run_capture("xdotool getwindowgeometry --shell " + id);
  EXPECT_NE(geometry.find("WIDTH=600\n"), std::string::npos) << geometry;
  EXPECT_NE(read_file(window.err).find("zoom 4 (2400x1360) does not fit the screen (1024x768): zoom 1"),
            std::string::npos)
      << read_file(window.err);
  ::kill(window.pid, SIGTERM);
  EXPECT_EQ(window.wait(20s), 0);
}

// Without --zoom the window just fits the screen: no zoom was asked for, none is lowered.
TEST_F(XvfbTest, TheDefaultZoomFitsTheScreenWithoutAWord) {
  std::ofstream(dir_ / "exit.txt") << "tap exit\n";
  Child window;
  start(&window, {"--events", "exit.txt"});  // zoom 2 is 1200x680: wider than 1024x768
  ASSERT_EQ(window.wait(60s), 0) << read_file(window.err);
  EXPECT_EQ(read_file(window.err), "");
}

TEST_F(XvfbTest, RefusedFirmwareClosesTheWindowAfterItsMessage) {
  Child window;
  start(&window, {"--zoom", "1", "--firmware", "1.0.3"});
  ASSERT_FALSE(wait_window(&window).empty()) << read_file(window.err);
  EXPECT_EQ(window.wait(60s), 0) << read_file(window.err);
}

struct PlayedScript {
  const char* name;
  const char* script;
  int status;           // the window's exit status
  bool stays_open;      // the window stays until closed
  const char* message;  // on standard error, or ""
  const char* title;    // the title once it has played, or "" when the window closes first
};

class XvfbPlayed : public XvfbTest, public ::testing::WithParamInterface<PlayedScript> {};

TEST_P(XvfbPlayed, PlaysTheScriptVisibly) {
  std::ofstream(dir_ / "play.txt") << GetParam().script;
  Child window;
  start(&window, {"--zoom", "1", "--events", "play.txt"});
  const std::string id = wait_window(&window);
  ASSERT_FALSE(id.empty()) << read_file(window.err);
  if (*GetParam().title) {
    // Generous: under the sanitizers on two cores the script takes its time.
    std::string seen;
    for (int i = 0; i < 1200 && seen != GetParam().title; ++i) {
      seen = title(id);
      std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(seen, GetParam().title);
  }
  if (GetParam().stays_open) {
    EXPECT_FALSE(window.wait(3s).has_value()) << read_file(window.err);
    ::kill(window.pid, SIGTERM);
  }
  EXPECT_EQ(window.wait(20s), GetParam().status) << read_file(window.err);
  EXPECT_NE(read_file(window.err).find(GetParam().message), std::string::npos)
      << read_file(window.err);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, XvfbPlayed,
    ::testing::Values(
        PlayedScript{"EndsWithTheExitKey", "type 1+2=\nwait 300\nexpect-text \"3\"\ntap exit\n", 0,
                     false, "", ""},
        PlayedScript{"FailedExpectationIsReported", "type 1+2=\nexpect-text \"4\"\n", 1, true,
                     "play.txt:2", "Plenvik - running - failed play.txt:2"},
        PlayedScript{"LeavesTheWindowToThePerson", "type 9\n", 0, true, "",
                     "Plenvik - running - passed play.txt"},
        // SIGTERM while it waits: its expectation never ran, so the run did not do its job.
        PlayedScript{"CutShortIsNeverZero", "type 1\nwait 600000\nexpect-text \"1\"\n", 3, true,
                     "plenvik: play.txt:3: not played: the window ended before the script did\n",
                     ""}),
    [](const ::testing::TestParamInfo<PlayedScript>& info) { return info.param.name; });

// The milliseconds of the recording's wait lines, in order.
std::vector<long> recorded_waits(const fs::path& path) {
  std::istringstream lines(read_file(path));
  std::vector<long> waits;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("wait ", 0) == 0) waits.push_back(std::stol(line.substr(5)));
  }
  return waits;
}

TEST_F(XvfbTest, SpeedPacesThePlayedScriptAndPauseHoldsIt) {
  std::ofstream(dir_ / "taps.txt") << "tap right\ntap left\ntap right\ntap left\ntap exit\n";
  {
    Child window;
    start(&window, {"--zoom", "1", "--speed", "5", "--events", "taps.txt", "--record", "paced.txt"});
    ASSERT_EQ(window.wait(30s), 0) << read_file(window.err);
    // A step every 200 ms at the least: the four taps are not played in a burst.
    const std::vector<long> waits = recorded_waits(dir_ / "paced.txt");
    ASSERT_GE(waits.size(), 3u) << read_file(dir_ / "paced.txt");
    for (std::size_t i = waits.size() - 3; i < waits.size(); ++i) EXPECT_GE(waits[i], 150) << i;
  }
  Child window;
  start(&window, {"--zoom", "1", "--speed", "2", "--events", "taps.txt", "--record", "held.txt"});
  const std::string id = wait_window(&window);
  ASSERT_FALSE(id.empty()) << read_file(window.err);
  xdotool("windowfocus --sync " + id);
  xdotool("key p");
  std::string seen;
  for (int i = 0; i < 200 && seen.find(" - paused taps.txt") == std::string::npos; ++i) {
    std::this_thread::sleep_for(50ms);
    seen = title(id);
  }
  ASSERT_NE(seen.find(" - paused taps.txt"), std::string::npos) << seen;
  std::this_thread::sleep_for(1500ms);
  EXPECT_FALSE(window.wait(0ms).has_value()) << "the script went on while paused";
  xdotool("key p");
  ASSERT_EQ(window.wait(30s), 0) << read_file(window.err);
  const std::vector<long> waits = recorded_waits(dir_ / "held.txt");
  EXPECT_TRUE(std::any_of(waits.begin(), waits.end(), [](long ms) { return ms >= 1400; }))
      << read_file(dir_ / "held.txt");
}

TEST_F(XvfbTest, BadScriptIsRefusedBeforeTheWindowOpens) {
  std::ofstream(dir_ / "bad.txt") << "tap select\nfly away\n";
  Child window;
  start(&window, {"--events", "bad.txt"});
  EXPECT_EQ(window.wait(20s), 2);
  EXPECT_NE(read_file(window.err).find("bad.txt:2"), std::string::npos) << read_file(window.err);
}

}  // namespace
