/*
 * Reads whole scripts into memory, from a file, standard input or the text of --type.
 * parse_script_file picks the stream, and parse_script takes it line by line through read_line and
 * parse_line, stopping at the first error. script_for_text skips the line parser and builds a
 * single type command directly. On failure the Script may already hold the commands read before
 * the error.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "sim/script/script.h"
#include "sim/script/words.h"

namespace sim {

// Returns false only when the input ends before any byte, so an empty line and a last line without
// a newline both count as lines.
bool read_line(std::istream& in, std::string* line, bool* too_long) {
  line->clear();
  *too_long = false;
  std::streambuf* buffer = in.rdbuf();
  bool any = false;
  for (;;) {
    int c = buffer->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      in.setstate(std::ios::eofbit);
      break;
    }
    any = true;
    if (c == '\n') break;
    // One byte beyond the limit is kept so that a line of exactly kMaxLineLength bytes plus a CR
    // still passes once the CR is removed. The rest of a longer line is read and dropped, up to
    // its newline.
    if (line->size() < kMaxLineLength + 1) {
      line->push_back(static_cast<char>(c));
    } else {
      *too_long = true;
    }
  }
  if (!line->empty() && line->back() == '\r') line->pop_back();
  if (line->size() > kMaxLineLength) *too_long = true;
  return any;
}

bool parse_script(std::istream& in, const std::string& name, Script* script,
                  std::string* error) {
  script->name = name;
  script->commands.clear();
  std::string line;
  bool too_long = false;
  bool blank = true;
  int number = 0;
  while (read_line(in, &line, &too_long)) {
    ++number;
    if (too_long) {
      *error = name + ":" + std::to_string(number) + ": line longer than " +
               std::to_string(kMaxLineLength) + " bytes";
      return false;
    }
    // Judged on the raw line, not on whether it gave a command.
    if (line.find_first_not_of(" \t") != std::string::npos) blank = false;
    std::optional<Command> command;
    if (!parse_line(line, name, number, &command, error)) return false;
    if (command) script->commands.push_back(std::move(*command));
  }
  if (in.bad()) {
    *error = name + ": read error";
    return false;
  }
  if (blank) {
    *error = name + ": the script is empty";
    return false;
  }
  return true;
}

bool parse_script_file(const std::string& path, Script* script, std::string* error) {
  if (path == "-") return parse_script(std::cin, "-", script, error);
  struct stat info;
  // Checked first because opening a folder as a stream can succeed and then read as empty.
  if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    *error = path + ": is a folder, not a script";
    return false;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    *error = path + ": cannot open: " + std::strerror(errno);
    return false;
  }
  return parse_script(file, path, script, error);
}

bool script_for_text(const std::string& text, Script* script, std::string* error) {
  script->name = "--type";
  script->commands.clear();
  if (text.empty()) {
    *error = "--type: nothing to type";
    return false;
  }
  for (char c : text) {
    if (!typeable(c)) {
      *error = "--type: cannot enter " + words::shown(std::string(1, c)) + " (only 0-9 . + - * / =)";
      return false;
    }
  }
  Command command;
  command.kind = CommandKind::Type;
  command.file = "--type";
  command.line = 1;
  command.word = "type";
  command.text = text;
  script->commands.push_back(command);
  return true;
}

}  // namespace sim
