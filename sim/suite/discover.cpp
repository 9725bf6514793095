/*
 * Expands the given files and folders into one sorted list without repeats, and cuts such a list
 * into shards. Paths are compared as normalised text, so repeats can be dropped only after
 * normalising and sorting. Shards from separate runs fit together only if each run found the same
 * list.
 */
#include "sim/suite/discover.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace sim::suite {

namespace fs = std::filesystem;

namespace {

std::string normal(const fs::path& path) {
  std::string text = path.lexically_normal().string();
  if (text.size() > 2 && text.compare(0, 2, "./") == 0) text.erase(0, 2);
  return text;
}

bool is_script(const fs::directory_entry& entry) {
  std::error_code error;
  // A folder named x.script is refused here, and an entry whose type can't be read counts as no
  // script instead of throwing.
  return entry.path().extension() == ".script" && entry.is_regular_file(error);
}

}  // namespace

bool find_scripts(const std::vector<std::string>& paths, std::vector<std::string>* scripts,
                  std::string* error) {
  scripts->clear();
  for (const std::string& given : paths) {
    std::error_code failure;
    const fs::file_status status = fs::status(given, failure);
    if (failure || !fs::exists(status)) {
      *error = given + ": no such file or folder";
      return false;
    }
    if (!fs::is_directory(status)) {
      // A file given by name is taken whatever its extension.
      scripts->push_back(normal(given));
      continue;
    }
    std::size_t found = 0;
    fs::recursive_directory_iterator it(given, fs::directory_options::follow_directory_symlink,
                                        failure);
    for (; !failure && it != fs::recursive_directory_iterator(); it.increment(failure)) {
      if (!is_script(*it)) continue;
      scripts->push_back(normal(it->path()));
      ++found;
    }
    // A failed step also ends the loop, so it must be told apart from a finished walk.
    if (failure) {
      *error = given + ": " + failure.message();
      return false;
    }
    if (found == 0) {
      *error = given + ": no *.script in this folder";
      return false;
    }
  }
  std::sort(scripts->begin(), scripts->end());
  scripts->erase(std::unique(scripts->begin(), scripts->end()), scripts->end());
  return true;
}

std::vector<std::string> shard_of(const std::vector<std::string>& scripts, int k, int n) {
  std::vector<std::string> slice;
  // Needs k and n of at least 1. With five scripts, shard 2 of 2 takes indexes 1 and 3.
  for (std::size_t i = static_cast<std::size_t>(k - 1); i < scripts.size();
       i += static_cast<std::size_t>(n)) {
    slice.push_back(scripts[i]);
  }
  return slice;
}

}  // namespace sim::suite
