/*
 * Finishes a recording and delivers it by one of three routes: committed where it was streamed,
 * sent to standard output for "-", or written whole to the path.
 */
#include "sim/headless/animation_file.h"

#include <cstdint>
#include <iostream>
#include <vector>

#include "sim/run/report.h"

namespace sim {

bool write_animation(const std::string& path, LcdRecorder* recorder, host::OutputFile* streamed) {
  std::vector<std::uint8_t> file;
  std::string error;
  if (streamed != nullptr) {
    // commit runs only once finish has succeeded; if either fails, the output is abandoned.
    if (recorder->finish(&file, &error) && streamed->commit(&error)) return true;
    streamed->abandon();
    report("--animation: " + error);
    return false;
  }
  if (path == "-" && recorder->finish(&file, &error)) {
    std::cout.write(reinterpret_cast<const char*>(file.data()),
                    static_cast<std::streamsize>(file.size()));
    std::cout.flush();
    return true;
  }
  // For "-" this point means finish has already failed above, and the short circuit keeps it from
  // running twice.
  if (path == "-" || !recorder->finish(&file, &error) ||
      !host::write_output_file(
          path, std::string_view(reinterpret_cast<const char*>(file.data()), file.size()),
          &error)) {
    report("--animation: " + error);
    return false;
  }
  return true;
}

}  // namespace sim
