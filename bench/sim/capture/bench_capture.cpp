// The LCD's animation: what a frame costs to encode into the WebP against encoding the
// same frame as a PNG screenshot, and the size of the README's animation.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "bench/common/paired.h"
#include "host/display.h"
#include "host/output_file.h"
#include "host/png.h"
#include "host/webp.h"
#include "sim/capture/capture.h"
#include "sim/script/script.h"
#include "sim/run/session.h"
#include "sim/run/trace.h"

namespace {

constexpr const char* kDemoText = "1+2*3-4*5=";

// The LCD after every released record of the demo: the frames a recording holds.
const std::vector<host::Image>& demo_frames() {
  static std::vector<host::Image> frames = [] {
    std::vector<host::Image> out;
    std::string why;
    sim::Script script;
    if (!sim::ensure_font("DejaVu Sans", &why) || !sim::script_for_text(kDemoText, &script, &why)) {
      return out;
    }
    sim::SessionOptions options;
    options.on_release = [&out](const EMEventRecord&, std::uint64_t) {
      host::Image now = host::display::lcd_image();
      if (out.empty() || !(out.back() == now)) out.push_back(std::move(now));
    };
    sim::Session session(options);
    if (session.start(&why)) {
      session.run(script, &why);
      session.stop(&why);
    }
    return out;
  }();
  return frames;
}

void per_frame(benchmark::State& state, std::size_t frames) {
  state.counters["frames"] = static_cast<double>(frames);
  // Thousandths of a frame per second, inverted: milliseconds per frame.
  state.counters["ms_per_frame"] =
      benchmark::Counter(static_cast<double>(frames) * state.iterations() / 1000.0,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Every frame of the demo into one animation, as --animation encodes them (zoom 1).
void webp_frames(benchmark::State& state) {
  const auto& frames = demo_frames();
  if (frames.empty()) return state.SkipWithError("the demo did not run");
  std::vector<std::uint8_t> file;
  for (auto _ : state) {
    host::WebpAnimation animation(frames[0].width, frames[0].height);
    std::string why;
    std::int64_t start = 0;
    for (const host::Image& frame : frames) {
      if (!animation.add(frame, start, &why)) return state.SkipWithError(why.c_str());
      start += sim::kMinFrameMs;
    }
    if (!animation.finish(start + sim::kLastFrameMs, &file, &why)) {
      return state.SkipWithError(why.c_str());
    }
    benchmark::DoNotOptimize(file.data());
  }
  per_frame(state, frames.size());
  state.counters["bytes_per_frame"] = static_cast<double>(file.size()) / frames.size();
}

// Each frame as a PNG, encoded as --screenshot encodes one (host::encode_png), in
// memory so that the figure is the encoding alone.
void png_frames(benchmark::State& state) {
  const auto& frames = demo_frames();
  if (frames.empty()) return state.SkipWithError("the demo did not run");
  std::string bytes;
  std::size_t total = 0;
  for (auto _ : state) {
    total = 0;
    for (const host::Image& frame : frames) {
      std::string why;
      if (!host::encode_png(frame, &bytes, &why)) return state.SkipWithError(why.c_str());
      total += bytes.size();
    }
    benchmark::DoNotOptimize(bytes.data());
  }
  per_frame(state, frames.size());
  state.counters["bytes_per_frame"] = static_cast<double>(total) / frames.size();
}

// The README's animation: --type "1+2*3-4*5=" --animation-zoom 2 --animation-keys.
void readme_demo(benchmark::State& state) {
  std::vector<std::uint8_t> file;
  for (auto _ : state) {
    std::string why;
    sim::Script script;
    if (!sim::script_for_text(kDemoText, &script, &why)) return state.SkipWithError(why.c_str());
    sim::CaptureSettings settings;
    settings.zoom = 2;
    settings.keys = true;
    sim::LcdRecorder recorder;
    if (!recorder.start(settings, true, &why)) return state.SkipWithError(why.c_str());
    sim::Session session;
    if (!session.start(&why)) return state.SkipWithError(why.c_str());
    session.run(script, &why);
    session.stop(&why);
    if (!recorder.finish(&file, &why)) return state.SkipWithError(why.c_str());
  }
  state.counters["file_KB"] = static_cast<double>(file.size()) / 1024.0;
}

// A script of `events` random taps, mostly arrows and select, as a person or the
// gremlins press them: each a frame or two of the animation.
std::string random_taps(int events) {
  static const char* const kKeys[] = {"up", "down", "left", "right", "select", "select",
                                      "select", "clear", "delete", "select2"};
  std::string script;
  std::uint32_t seed = 12345;
  for (int i = 0; i < events; ++i) {
    seed = seed * 1664525u + 1013904223u;
    script += std::string("tap ") + kKeys[(seed >> 16) % (sizeof kKeys / sizeof kKeys[0])] + "\n";
  }
  return script;
}

// A whole headless run of `events` random taps with --animation, written as it goes
// into a file as the program writes it: the time a frame costs, start to end.
void animation_of(benchmark::State& state, int events) {
  std::string why;
  sim::Script script;
  std::istringstream text(random_taps(events));
  if (!sim::ensure_font("DejaVu Sans", &why) || !sim::parse_script(text, "taps", &script, &why)) {
    return state.SkipWithError(why.c_str());
  }
  char folder[] = "/tmp/plenvik-bench-XXXXXX";
  if (::mkdtemp(folder) == nullptr) return state.SkipWithError("no temporary folder");
  const std::string file = std::string(folder) + "/taps.webp";
  int frames = 0;
  double bytes = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    host::OutputFile out;
    sim::LcdRecorder recorder;
    sim::Session session;
    std::vector<std::uint8_t> unused;
    if (!out.open(file, &why) || !recorder.start(sim::CaptureSettings{}, true, &why, &out) ||
        !session.start(&why)) {
      return state.SkipWithError(why.c_str());
    }
    session.run(script, &why);
    session.stop(&why);
    if (!recorder.finish(&unused, &why) || !out.commit(&why)) return state.SkipWithError(why.c_str());
    frames = recorder.frames();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds / frames);  // the time a frame costs
    struct stat info;
    bytes = ::stat(file.c_str(), &info) == 0 ? static_cast<double>(info.st_size) : 0;
  }
  ::unlink(file.c_str());
  ::rmdir(folder);
  state.counters["frames"] = frames;
  state.counters["file_MB"] = bytes / 1e6;
}

void animation_1k_events(benchmark::State& state) { animation_of(state, 1000); }
void animation_100k_events(benchmark::State& state) { animation_of(state, 100000); }

BENCHMARK(webp_frames)->Unit(benchmark::kMillisecond);
BENCHMARK(animation_1k_events)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(animation_100k_events)->UseManualTime()->Iterations(1)->Repetitions(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(png_frames)->Unit(benchmark::kMillisecond);
BENCHMARK(readme_demo)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  bench::compare_ratio("webp_frames", "png_frames", 0,
                       "encoding cost per frame: the demo's frames into one lossless "
                       "animated WebP against each as a PNG screenshot");
  bench::check_counter("webp_frames", "ms_per_frame", 20.0, false, "ms",
                       "CPU time to add one LCD frame (288 x 216) to the animation");
  bench::check_counter("png_frames", "ms_per_frame", 20.0, false, "ms",
                       "CPU time to encode one LCD frame as PNG");
  bench::compare_ratio("animation_100k_events", "animation_1k_events", 1.5,
                       "time a frame costs in a run of 100,000 random taps with --animation "
                       "against one of 1,000: the encoding grows with the run, not faster");
  bench::check_counter("readme_demo", "file_KB", 64.0, false, "KB",
                       "size of the README's animation of 1+2*3-4*5= (zoom 2, key names)");
  return bench::run_main(argc, argv);
}
