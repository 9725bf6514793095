// Writes the golden pictures of the main screen into the folder given (the test never
// makes its own reference):  screen_make_golden tests/screen/golden
#include <cstdio>
#include <string>

#include "host/image.h"
#include "host/png.h"
#include "tests/screen/main_screen.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  int count = 0;
  const screen_test::MainScreen* screens = screen_test::golden_screens(&count);
  for (int i = 0; i < count; ++i) {
    const std::string path = std::string(argv[1]) + "/" + screens[i].name + ".png";
    std::string why;
    if (!host::write_png(path, screen_test::draw_main_screen(screens[i]), &why)) {
      std::fprintf(stderr, "%s\n", why.c_str());
      return 1;
    }
    std::printf("wrote %s\n", path.c_str());
  }
  return 0;
}
