// Key presses with their redraw and display update, called directly and through the host's
// event manager, against the physical limit: a memcpy of the bytes of the pixels a press
// changes on the LCD.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "bench/app/key_press.h"
#include "bench/common/paired.h"
#include "core/calc.h"
#include "host/display.h"
#include "host/events.h"

namespace {

using bench::Press;

// Times presses on this thread. The main screen is drawn before the timed loop, and the checks
// after the loop turn a run that did not do the expected work into an error instead of a figure.
void direct(benchmark::State& state, Press which) {
  std::string why;
  if (!bench::draw_main_screen(&why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  const std::uint64_t updates = host::display::update_count();
  for (auto _ : state) bench::press(which);
  // A press and its release together must account for one update, so 1000 iterations must raise
  // the count by 1000.
  if (host::display::update_count() - updates != static_cast<std::uint64_t>(state.iterations())) {
    state.SkipWithError("a press did not push exactly one display update");
  }
  // The array holds 20 characters and a NUL, so its size, 21, is also the text length once the
  // digit is appended.
  if (which == Press::kSelect && std::strlen(calc_string) != sizeof bench::kTwentyCharacters) {
    state.SkipWithError("the Select press did not append a digit");
  }
  state.SetLabel("direct");
}

// Times the same presses when they are posted to the application's own thread. Starting and ending
// the application stay outside the timed loop.
void event_path(benchmark::State& state, Press which) {
  std::string why;
  bench::EventPath path;
  if (!path.start(&why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  for (auto _ : state) path.press(which);
  // Read before stop, so that nothing the exit key may draw is counted.
  const bool one_update_each =
      path.updates_since_start() == static_cast<std::uint64_t>(state.iterations());
  // The application is ended before a failure is reported, so its thread is joined on both
  // outcomes.
  path.stop();
  if (!one_update_each) state.SkipWithError("a press did not push exactly one display update");
  state.SetLabel("event path");
}

// Measuring the pixels presses keys and redraws, so it is done once, ahead of the timed loop.
void changed_copy(benchmark::State& state, Press which) {
  const std::size_t pixels = bench::changed_pixels(which);
  bench::ChangedCopy copy(pixels);
  for (auto _ : state) {
    copy.copy();
    // Makes the compiler treat the copied bytes as read, so it cannot drop the copy.
    benchmark::ClobberMemory();
  }
  state.SetLabel(std::to_string(pixels) + " px changed");
}

// BENCHMARK registers a function under its own name, so each press gets a wrapper. The names
// passed to compare_ratio in main must match these.
void select_press(benchmark::State& state) { direct(state, Press::kSelect); }
void select_delete_press(benchmark::State& state) { direct(state, Press::kSelectDelete); }
void arrow_press(benchmark::State& state) { direct(state, Press::kArrow); }
void select_press_event_path(benchmark::State& state) { event_path(state, Press::kSelect); }
void select_delete_press_event_path(benchmark::State& state) {
  event_path(state, Press::kSelectDelete);
}
void arrow_press_event_path(benchmark::State& state) { event_path(state, Press::kArrow); }
// This baseline also serves select_delete_press: changed_pixels measures kSelect through a
// kSelectDelete press, so both give the same number of pixels.
void select_press_baseline(benchmark::State& state) { changed_copy(state, Press::kSelect); }
void arrow_press_baseline(benchmark::State& state) { changed_copy(state, Press::kArrow); }

// One record of a type the application ignores, posted and waited for: the event
// manager's hand-off alone, there and back.
void handoff(benchmark::State& state) {
  std::string why;
  bench::EventPath path;
  if (!path.start(&why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  // The count already includes the record that start posted. Counting on from it makes each wait
  // end with the record just posted: after 1 release, the first iteration waits for 2.
  std::uint64_t released = host::events::released_count();
  for (auto _ : state) {
    host::events::post(0, 0, 0);
    host::events::wait_released(++released);
  }
  path.stop();
  state.SetLabel("ignored record");
}

// The floor of any hand-off between two threads: a counter passed to a thread that spins
// on it and back.
void handoff_baseline(benchmark::State& state) {
  std::atomic<long> there{0};
  std::atomic<long> back{0};
  std::atomic<bool> done{false};
  std::thread other([&] {
    long seen = 0;
    // Relaxed order is enough here, because the flag carries no other data and join does the
    // synchronising.
    while (!done.load(std::memory_order_relaxed)) {
      const long now = there.load(std::memory_order_acquire);
      // Only a changed count is echoed, and seen takes the new value in the same step.
      if (now != seen) back.store(seen = now, std::memory_order_release);
    }
  });
  long sent = 0;
  for (auto _ : state) {
    there.store(++sent, std::memory_order_release);
    // Waiting for the exact count keeps a single one in flight: 5 is stored only after 4 has come
    // back, so the other thread cannot skip one.
    while (back.load(std::memory_order_acquire) != sent) {
    }
  }
  // Without this the other thread would spin on and join would not return.
  done = true;
  other.join();
  state.SetLabel("atomic round trip");
}

BENCHMARK(select_press);
BENCHMARK(select_delete_press);
BENCHMARK(arrow_press);
BENCHMARK(select_press_baseline);
BENCHMARK(arrow_press_baseline);
// The work happens on another thread, so this thread's CPU time would understate it; the wall
// clock covers the whole round trip.
BENCHMARK(select_press_event_path)->UseRealTime();
BENCHMARK(select_delete_press_event_path)->UseRealTime();
BENCHMARK(arrow_press_event_path)->UseRealTime();
BENCHMARK(handoff)->UseRealTime();
BENCHMARK(handoff_baseline)->UseRealTime();

}  // namespace

// Only records the comparisons; run_main runs the benchmarks and prints them. The pixel counts for
// the notes are measured here first, which is harmless to the figures because each key benchmark
// begins with its own fresh start.
int main(int argc, char** argv) {
  const std::string select = "Select on \"5\" appending to " +
                             std::string(bench::kTwentyCharacters) +
                             " (the 21 characters on the LCD already), with its release";
  const std::string select_delete =
      "Select appending \"5\" and Delete taking it away, by turns, each with its release";
  const std::string arrow = "right and left arrows by turns, each with its release";
  const std::string limit = "baseline: memcpy of the bytes of the pixels the press changes (" +
                            std::to_string(bench::changed_pixels(Press::kSelectDelete)) +
                            " px for the digit, " +
                            std::to_string(bench::changed_pixels(Press::kArrow)) +
                            " px for the arrow)";
  bench::compare_ratio("select_press", "select_press_baseline", 0, select + "\n  " + limit);
  bench::compare_ratio("select_delete_press", "select_press_baseline", 0, select_delete);
  bench::compare_ratio("arrow_press", "arrow_press_baseline", 0, arrow);
  const std::string path =
      " through the event manager (posted, handled on the application's thread, waited for) "
      "against the same press called directly";
  // Compared with the direct press, not the memcpy, so the ratio shows what the event manager
  // adds: with a goal of 1.5, a press of 100 us may take up to 150 us this way.
  bench::compare_ratio("select_press_event_path", "select_press", 1.5, select + path);
  bench::compare_ratio("select_delete_press_event_path", "select_delete_press", 1.5,
                       select_delete + path);
  bench::compare_ratio("arrow_press_event_path", "arrow_press", 1.5, arrow + path);
  bench::compare_ratio("handoff", "handoff_baseline", 0,
                       "one ignored record posted and waited for, against an atomic counter "
                       "passed to a spinning thread and back");
  return bench::run_main(argc, argv);
}
