// Repeats one key press N times on the main screen, for instruction counts under
// callgrind: plenvik_keys_driver select|arrow N
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/app/key_press.h"

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "select") != 0 && std::strcmp(argv[1], "arrow") != 0)) {
    std::fprintf(stderr, "usage: %s select|arrow N\n", argv[0]);
    return 2;
  }
  const long count = std::strtol(argv[2], nullptr, 10);
  std::string why;
  if (!bench::draw_main_screen(&why)) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
  }
  void (*press)() = std::strcmp(argv[1], "select") == 0 ? bench::select_press : bench::arrow_press;
  for (long i = 0; i < count; ++i) press();
  return 0;
}
