// --update: a failed expectation's value written into its script, and a reference
// picture written from the LCD.
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "sim/suite/result.h"

namespace sim::suite {

// `line` (without its end of line) with the argument of its command replaced by `value`:
// everything before and after the argument (the command, spaces, a comment) is kept.
// False when the line has no argument to replace.
bool replace_argument(const std::string& line, bool first_line, const std::string& value,
                      std::string* edited);

// Applies the changes to the script at `path` and its references, printing a line for
// each on `out`. False with a one-line reason when a file could not be written.
bool apply_changes(const std::string& path, const std::vector<Change>& changes,
                   std::ostream& out, std::string* why);

}  // namespace sim::suite
