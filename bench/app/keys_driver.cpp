// Repeats one key press, or its copy baseline, N times on the main screen, for
// instruction counts under callgrind:
//   plenvik_keys_driver select|arrow|select-baseline|arrow-baseline N
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/app/key_press.h"

int main(int argc, char** argv) {
  const std::string what = argc == 3 ? argv[1] : "";
  if (what != "select" && what != "arrow" && what != "select-baseline" &&
      what != "arrow-baseline") {
    std::fprintf(stderr, "usage: %s select|arrow|select-baseline|arrow-baseline N\n", argv[0]);
    return 2;
  }
  const long count = std::strtol(argv[2], nullptr, 10);
  std::string why;
  if (!bench::draw_main_screen(&why)) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
  }
  if (what == "select" || what == "arrow") {
    void (*press)() = what == "select" ? bench::select_press : bench::arrow_press;
    for (long i = 0; i < count; ++i) press();
    return 0;
  }
  bench::CopyBaseline baseline(what == "select-baseline" ? bench::select_repaint_pixels()
                                                         : bench::arrow_repaint_pixels());
  for (long i = 0; i < count; ++i) baseline.copy();
  return 0;
}
