/*
 * Writes accepted values back into a script and its reference pictures. apply_changes goes through
 * the changes in order: a reference is written at once, while a line is edited by replace_argument
 * in a copy of the script held in memory, which is written once at the end. An error returns
 * before that write, though references written earlier stay.
 */
#include "sim/suite/update.h"

#include <fstream>
#include <iterator>

#include "host/output_file.h"

namespace sim::suite {
namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

// The end of a quoted word starting at `at` (its opening quote), past the closing one.
std::size_t quoted_end(const std::string& line, std::size_t at) {
  for (std::size_t i = at + 1; i < line.size(); ++i) {
    // Skips the escaped character, so in "a\"b" the inner quote does not end the word. Without a
    // closing quote the word runs to the end of the line.
    if (line[i] == '\\' && i + 1 < line.size()) {
      ++i;
    } else if (line[i] == '"') {
      return i + 1;
    }
  }
  return line.size();
}

}  // namespace

// Replaces only the first word after the command and keeps all around it, byte-order mark, spacing
// and comment included: expect-text "old"  # note becomes expect-text "new"  # note. Returns false
// if no argument follows the command.
bool replace_argument(const std::string& line, bool first_line, const std::string& value,
                      std::string* edited) {
  std::size_t at = 0;
  if (first_line && line.compare(0, 3, "\xEF\xBB\xBF") == 0) at = 3;
  while (at < line.size() && blank(line[at])) ++at;
  while (at < line.size() && !blank(line[at]) && line[at] != '#') ++at;  // the command
  while (at < line.size() && blank(line[at])) ++at;
  if (at >= line.size() || line[at] == '#') return false;
  std::size_t end = at;
  if (line[at] == '"') {
    end = quoted_end(line, at);
  } else {
    while (end < line.size() && !blank(line[end]) && line[end] != '#') ++end;
  }
  *edited = line.substr(0, at) + value + line.substr(end);
  return true;
}

bool apply_changes(const std::string& path, const std::vector<Change>& changes,
                   std::ostream& out, std::string* why) {
  std::string text;
  bool edits = false;
  // The script is read only if a line of it changes; references alone do not need it.
  for (const Change& c : changes) edits = edits || c.kind == Change::Line;
  if (edits) {
    std::ifstream in(path, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return *why = path + ": cannot be read again", false;
  }
  bool edited = false;
  for (const Change& c : changes) {
    if (c.kind == Change::Reference) {
      if (c.value.empty() || !host::write_output_file(c.path, c.value, why)) {
        if (c.value.empty()) *why = c.path + ": the LCD could not be encoded";
        return false;
      }
      out << "  " << c.path << ": " << (c.created ? "created" : "written") << " from the LCD at "
          << path << ":" << c.line << " (" << c.word << ")\n";
      continue;
    }
    // Line c.line of the text, its end of line ("\n" or "\r\n") left as it is.
    std::size_t start = 0;
    // Counts from the top for each change, since earlier edits shift the offsets. Line numbers
    // hold, because a new value contains no line break.
    for (int n = 1; n < c.line && start != std::string::npos; ++n) {
      start = text.find('\n', start);
      if (start != std::string::npos) ++start;
    }
    if (start == std::string::npos || start > text.size()) {
      return *why = path + ":" + std::to_string(c.line) + ": the line is gone", false;
    }
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // Keeps the carriage return out of the replaced range, so the line end survives.
    if (end > start && text[end - 1] == '\r') --end;
    const std::string old_line = text.substr(start, end - start);
    std::string new_line;
    if (!replace_argument(old_line, c.line == 1, c.value, &new_line)) {
      return *why = path + ":" + std::to_string(c.line) + ": no value to replace", false;
    }
    text.replace(start, end - start, new_line);
    edited = true;
    out << "  " << path << ":" << c.line << ": " << old_line << "  ->  " << new_line << "\n";
  }
  if (edited && !host::write_output_file(path, text, why)) return false;
  return true;
}

}  // namespace sim::suite
