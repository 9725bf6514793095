// Repeats one key press, or its physical limit, N times on the main screen, for
// instruction counts under callgrind:
//   plenvik_keys_driver PRESS N
// PRESS: select, select-delete or arrow (called directly), the same with -events (through
// the event manager, the application on its own thread), or select-limit, arrow-limit
// (memcpy of the bytes of the pixels the press changes).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/app/key_press.h"

namespace {

bool press_named(const std::string& name, bench::Press* which) {
  if (name == "select") {
    *which = bench::Press::kSelect;
  } else if (name == "select-delete") {
    *which = bench::Press::kSelectDelete;
  } else if (name == "arrow") {
    *which = bench::Press::kArrow;
  } else {
    return false;
  }
  return true;
}

bool ends_with(const std::string& text, const std::string& end, std::string* rest) {
  if (text.size() < end.size() || text.compare(text.size() - end.size(), end.size(), end) != 0) {
    return false;
  }
  *rest = text.substr(0, text.size() - end.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc == 3 ? argv[1] : "";
  const long count = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 0;
  std::string name;
  bench::Press which = bench::Press::kSelect;
  std::string why;
  if (ends_with(what, "-limit", &name) && press_named(name, &which)) {
    bench::ChangedCopy copy(bench::changed_pixels(which));
    for (long i = 0; i < count; ++i) copy.copy();
    return 0;
  }
  if (ends_with(what, "-events", &name) && press_named(name, &which)) {
    bench::EventPath path;
    if (!path.start(&why)) {
      std::fprintf(stderr, "%s\n", why.c_str());
      return 1;
    }
    for (long i = 0; i < count; ++i) path.press(which);
    path.stop();
    return 0;
  }
  if (press_named(what, &which)) {
    if (!bench::draw_main_screen(&why)) {
      std::fprintf(stderr, "%s\n", why.c_str());
      return 1;
    }
    for (long i = 0; i < count; ++i) bench::press(which);
    return 0;
  }
  std::fprintf(stderr, "usage: %s select|select-delete|arrow[-events|-limit] N\n", argv[0]);
  return 2;
}
