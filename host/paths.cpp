/*
 * Splits paths as plain text and probes the disk for an unused numbered name, creating nothing.
 */
#include "host/paths.h"

#include <filesystem>
#include <system_error>

namespace host {

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string free_numbered_path(const std::string& stem, const std::string& extension) {
  for (int n = 1;; ++n) {
    std::string path = stem + "-" + std::to_string(n) + "." + extension;
    std::error_code ignored;
    // A lookup that fails counts as absent, so an error ends the search.
    if (!std::filesystem::exists(path, ignored)) return path;
  }
}

}  // namespace host
