#include "sim/run/files.h"

#include "host/image.h"
#include "host/output_file.h"
#include "host/png.h"

namespace sim {

bool check_files(const Script& script, int port_width, int port_height, std::string* error) {
  for (const Command& c : script.commands) {
    if (!check_command_files(c, port_width, port_height, error)) return false;
  }
  return true;
}

bool check_command_files(const Command& c, int port_width, int port_height, std::string* error) {
  std::string why;
  if (c.kind == CommandKind::Screenshot && !host::check_output_path(c.text, &why)) {
    *error = c.where() + ": screenshot: " + why;
    return false;
  }
  if (c.kind != CommandKind::ExpectScreen) return true;
  host::Image reference;
  if (!host::read_png(c.text, &reference, &why)) {
    *error = c.where() + ": expect-screen: cannot read reference '" + c.text + "': " + why;
    return false;
  }
  if (reference.width != port_width || reference.height != port_height) {
    *error = c.where() + ": expect-screen: reference '" + c.text + "' is " +
             std::to_string(reference.width) + "x" + std::to_string(reference.height) +
             ", the LCD is " + std::to_string(port_width) + "x" + std::to_string(port_height);
    return false;
  }
  return true;
}

}  // namespace sim
