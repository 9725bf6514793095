// Reading event scripts: how fast a script is checked (the first pass of a run) against
// reading its bytes as `cat` does, and how much memory a command holds meanwhile.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "bench/common/paired.h"
#include "sim/script/reader.h"
#include "sim/script/script.h"

namespace {

// A script of every kind of line, about 9 MB, and one of blank lines only.
struct Files {
  std::string folder;
  std::string mixed;
  std::string blank;
  Files() {
    char pattern[] = "/tmp/plenvik-bench-parse-XXXXXX";
    folder = ::mkdtemp(pattern) ? pattern : "/tmp";
    mixed = folder + "/mixed.script";
    blank = folder + "/blank.script";
    std::ofstream out(mixed);
    for (int i = 0; i < 100000; ++i) {
      out << "type 12+34*5=\nexpect-text \"182\"\ntap clear\n# a comment\n"
             "wait 10\npress right\nrelease right\nraw 2 1 11\n\n";
    }
    std::ofstream(blank) << std::string(20000000, '\n') << "tap select\n";
  }
  ~Files() {
    ::unlink(mixed.c_str());
    ::unlink(blank.c_str());
    ::rmdir(folder.c_str());
  }
};

const Files& files() {
  static const Files made;
  return made;
}

std::size_t heap_in_use() { return mallinfo2().uordblks; }

// cat's work: the file's bytes read into a buffer and dropped.
void read_bytes(benchmark::State& state, const std::string& path) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    char buffer[1 << 16];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
      benchmark::DoNotOptimize(buffer[0]);
      bytes += static_cast<std::size_t>(got);
    }
    ::close(fd);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

// The check pass of a run: every line read and parsed, one command at a time.
void check_pass(benchmark::State& state, const std::string& path) {
  std::size_t bytes = 0, commands = 0, held = 0;
  for (auto _ : state) {
    const std::size_t before = heap_in_use();
    sim::ScriptReader reader;
    std::string error;
    if (!reader.open(path, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    sim::Command command;
    std::size_t count = 0;
    while (reader.next(&command, &error)) ++count;
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
    held = heap_in_use() - before;  // the reader's window and one command, whatever the length
    commands = count;
    struct stat info;
    if (::stat(path.c_str(), &info) == 0) bytes += static_cast<std::size_t>(info.st_size);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["MB_per_s"] = benchmark::Counter(static_cast<double>(bytes) / 1e6,
                                                  benchmark::Counter::kIsRate);
  state.counters["bytes_per_command"] =
      commands ? static_cast<double>(held) / static_cast<double>(commands) : 0;
}

void parse_mixed(benchmark::State& state) { check_pass(state, files().mixed); }
void parse_mixed_baseline(benchmark::State& state) { read_bytes(state, files().mixed); }
void parse_blank(benchmark::State& state) { check_pass(state, files().blank); }
void parse_blank_baseline(benchmark::State& state) { read_bytes(state, files().blank); }

BENCHMARK(parse_mixed)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(parse_mixed_baseline)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(parse_blank)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(parse_blank_baseline)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  bench::check_counter("parse_mixed", "MB_per_s", 100.0, true, "MB/s",
                       "the check pass over 9 MB of every kind of line (ScriptReader)");
  bench::compare_ratio("parse_mixed", "parse_mixed_baseline", 0,
                       "baseline: the same file read in 64 KiB blocks and dropped, as cat does");
  bench::check_counter("parse_mixed", "bytes_per_command", 16.0, false, "bytes",
                       "heap held at the end of the pass over the commands read: the run "
                       "streams them after the check");
  bench::check_counter("parse_blank", "MB_per_s", 100.0, true, "MB/s",
                       "20 MB of blank lines and one command");
  bench::compare_ratio("parse_blank", "parse_blank_baseline", 0,
                       "baseline: the same file read as cat reads it");
  return bench::run_main(argc, argv);
}
