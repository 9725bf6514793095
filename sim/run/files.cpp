#include "sim/run/files.h"

#include "host/image.h"
#include "host/output_file.h"
#include "host/png.h"

namespace sim {

bool check_output_file(const std::string& path, std::string* why) {
  return host::check_output_path(path, why);
}

bool check_files(const Script& script, int port_width, int port_height, std::string* error) {
  for (const Command& c : script.commands) {
    if (!check_command_files(c, port_width, port_height, error)) return false;
  }
  return true;
}

bool check_command_files(const Command& c, int port_width, int port_height, std::string* error) {
  std::string why;
  if (c.kind == CommandKind::Screenshot && !check_output_file(c.text, &why)) {
    *error = c.where() + ": screenshot: " + why;
    return false;
  }
  if (c.kind != CommandKind::ExpectScreen) return true;
  // The size from the header first: a small file can claim a huge picture.
  int width = 0, height = 0;
  host::Image reference;
  // What is not a PNG file is refused with the decoder's own words.
  if (!host::read_png_size(c.text, &width, &height, &why) &&
      !host::read_png(c.text, &reference, &why, port_width, port_height)) {
    *error = c.where() + ": expect-screen: cannot read reference '" + c.text + "': " + why;
    return false;
  }
  if (width != port_width || height != port_height) {
    *error = c.where() + ": expect-screen: reference '" + c.text + "' is " +
             std::to_string(width) + "x" + std::to_string(height) + ", the LCD is " +
             std::to_string(port_width) + "x" + std::to_string(port_height);
    return false;
  }
  if (!host::read_png(c.text, &reference, &why, port_width, port_height)) {
    *error = c.where() + ": expect-screen: cannot read reference '" + c.text + "': " + why;
    return false;
  }
  return true;
}

}  // namespace sim
