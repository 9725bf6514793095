// Paths of files the host and the simulator write.
#pragma once
#include <string>

namespace host {

// The folder `path` names a file in: "." for a bare name, "/" for one at the root.
std::string folder_of(const std::string& path);

// The first of STEM-1.EXT, STEM-2.EXT, ... that does not exist yet.
std::string free_numbered_path(const std::string& stem, const std::string& extension);

}  // namespace host
