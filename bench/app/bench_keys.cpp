// Key presses with their redraw and display update, against copying as many pixels as
// the batch repaints plus one front-buffer copy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "bench/app/key_press.h"
#include "bench/common/paired.h"
#include "core/calc.h"
#include "host/application.h"
#include "host/display.h"
#include "host/events.h"

namespace {

constexpr const char* kDirect =
    "direct: ProcessButtonEvent called on the benchmark's thread after SetupGraphics";
constexpr const char* kEventPath =
    "event path: press and release posted to the host event manager and waited for; the "
    "application's thread handles them in its event loop";

void copy_baseline(benchmark::State& state, std::size_t repaint) {
  bench::CopyBaseline baseline(repaint);
  for (auto _ : state) {
    baseline.copy();
    benchmark::ClobberMemory();
  }
  state.SetLabel(std::to_string(repaint) + " px + front");
}

void direct(benchmark::State& state, void (*press)()) {
  std::string why;
  if (!bench::draw_main_screen(&why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  const std::uint64_t updates = host::display::update_count();
  for (auto _ : state) press();
  if (host::display::update_count() - updates != static_cast<std::uint64_t>(state.iterations())) {
    state.SkipWithError("a press did not push exactly one display update");
  }
  state.SetLabel("direct");
}

void select_press(benchmark::State& state) {
  direct(state, bench::select_press);
  if (std::strlen(calc_string) != sizeof bench::kTwentyCharacters) {
    state.SkipWithError("the Select press did not append a digit");
  }
}

void select_press_baseline(benchmark::State& state) {
  copy_baseline(state, bench::select_repaint_pixels());
}

void arrow_press(benchmark::State& state) {
  direct(state, bench::arrow_press);
}

void arrow_press_baseline(benchmark::State& state) {
  copy_baseline(state, bench::arrow_repaint_pixels());
}

// The same presses through the whole event path: the application runs its event loop
// on its own thread, and each press and release is posted and waited for.
void event_path(benchmark::State& state, std::int32_t first, std::int32_t second,
                bool reset_text) {
  std::string why;
  if (!bench::fresh_start(&why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  if (JumpStart() != 0) {
    state.SkipWithError("the application could not be started");
    return;
  }
  std::uint64_t released = 0;
  // The first record is handed out once the start-up is over.
  host::events::post_button(first, 0);
  host::events::wait_released(++released);
  const std::uint64_t updates = host::display::update_count();
  bool use_first = true;
  for (auto _ : state) {
    const std::int32_t key = use_first ? first : second;
    use_first = !use_first;
    // The application waits in EMGetEvent, its last record released: the text is ours.
    if (reset_text) {
      std::memcpy(calc_string, bench::kTwentyCharacters, sizeof bench::kTwentyCharacters);
    }
    host::events::post_button(key, 1);
    host::events::post_button(key, 0);
    released += 2;
    host::events::wait_released(released);
  }
  const bool one_update_each =
      host::display::update_count() - updates == static_cast<std::uint64_t>(state.iterations());
  host::events::post_button(24, 1);
  host::application::join();
  if (!one_update_each) state.SkipWithError("a press did not push exactly one display update");
  state.SetLabel("event path");
}

void select_press_event_path(benchmark::State& state) {
  event_path(state, bench::kSelectKey, bench::kSelectKey, true);
}

void arrow_press_event_path(benchmark::State& state) {
  event_path(state, bench::kRightKey, bench::kLeftKey, false);
}

BENCHMARK(select_press);
BENCHMARK(select_press_baseline);
BENCHMARK(arrow_press);
BENCHMARK(arrow_press_baseline);
BENCHMARK(select_press_event_path)->UseRealTime();
BENCHMARK(arrow_press_event_path)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  const std::string select = "Select on \"5\" appending to " +
                             std::string(bench::kTwentyCharacters) + ", then its release; ";
  const std::string arrow = "right and left arrows by turns, each with its release; ";
  const std::string baseline = "baseline: memcpy of the pixels the batch repaints (" +
                               std::to_string(bench::select_repaint_pixels()) + " and " +
                               std::to_string(bench::arrow_repaint_pixels()) +
                               " RGB pixels) and of one front buffer (" +
                               std::to_string(bench::front_buffer_bytes()) + " bytes)";
  bench::compare_ratio("select_press", "select_press_baseline", 3.0,
                       select + kDirect + "\n  " + baseline);
  bench::compare_ratio("arrow_press", "arrow_press_baseline", 3.0, arrow + kDirect);
  bench::compare_ratio("select_press_event_path", "select_press_baseline", 0,
                       select + kEventPath);
  bench::compare_ratio("arrow_press_event_path", "arrow_press_baseline", 0,
                       arrow + kEventPath);
  return bench::run_main(argc, argv);
}
