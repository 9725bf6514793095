#include "sim/run/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include "host/image.h"
#include "host/paths.h"
#include "host/png.h"

namespace sim {

bool check_output_file(const std::string& path, std::string* why) {
  struct stat info;
  if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    *why = "'" + path + "' is a folder";
    return false;
  }
  std::string folder = host::folder_of(path);
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    *why = "no folder '" + folder + "' for '" + path + "'";
    return false;
  }
  if (::access(folder.c_str(), W_OK) != 0) {
    *why = "cannot write into folder '" + folder + "' for '" + path + "'";
    return false;
  }
  // access() lets root through folders it still cannot create files in, such as /proc.
  std::string probe = folder + "/.plenvik-probe-XXXXXX";
  const int descriptor = ::mkstemp(probe.data());
  if (descriptor < 0) {
    *why = "cannot write into folder '" + folder + "' for '" + path + "'";
    return false;
  }
  ::close(descriptor);
  ::unlink(probe.c_str());
  return true;
}

bool check_files(const Script& script, int port_width, int port_height, std::string* error) {
  for (const Command& c : script.commands) {
    std::string why;
    if (c.kind == CommandKind::Screenshot && !check_output_file(c.text, &why)) {
      *error = c.where() + ": screenshot: " + why;
      return false;
    }
    if (c.kind == CommandKind::ExpectScreen) {
      host::Image reference;
      if (!host::read_png(c.text, &reference, &why)) {
        *error = c.where() + ": expect-screen: cannot read reference '" + c.text + "': " + why;
        return false;
      }
      if (reference.width != port_width || reference.height != port_height) {
        *error = c.where() + ": expect-screen: reference '" + c.text + "' is " +
                 std::to_string(reference.width) + "x" + std::to_string(reference.height) +
                 ", the LCD is " + std::to_string(port_width) + "x" +
                 std::to_string(port_height);
        return false;
      }
    }
  }
  return true;
}

}  // namespace sim
