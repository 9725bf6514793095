// Whole scripts: read from a stream or a file into a Script, or made from typed text,
// where the streaming reader (reader.cpp) holds one command at a time.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "sim/script/reader.h"
#include "sim/script/script.h"
#include "sim/script/words.h"

namespace sim {

// Works on the stream buffer directly, so the end-of-file state has to be set here by hand. The
// result tells whether any byte was consumed: an empty line gives true, and so does a last line
// without '\n'; the call after that gives false.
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
    // One byte beyond the limit is kept, so that 4096 bytes followed by '\r' still pass once the
    // '\r' is dropped below. A line of 4097 other bytes fits here too, and the size check after
    // the loop rejects it.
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
  ScriptReader reader;
  if (!reader.open_stream(in, name, error)) return false;
  return read_script(reader, script, error);
}

// On a bad line `script` keeps the commands read before it.
bool read_script(ScriptReader& reader, Script* script, std::string* error) {
  script->name = reader.name();
  script->commands.clear();
  Command command;
  while (reader.next(&command, error)) script->commands.push_back(command);
  // next() returns false both at the end and at a bad line; the error text is what tells them
  // apart.
  if (!error->empty()) return false;
  if (!reader.any_content()) {
    *error = reader.name() + ": the script is empty";
    return false;
  }
  return true;
}

bool parse_script_file(const std::string& path, Script* script, std::string* error) {
  ScriptReader reader;
  if (!reader.open(path, error)) return false;
  return read_script(reader, script, error);
}

// The whole text becomes a single `type` command, placed at "--type:1" in messages. Tabs are not
// skipped, so they are reported as characters that cannot be entered.
bool script_for_text(const std::string& given, Script* script, std::string* error) {
  script->name = "--type";
  script->commands.clear();
  // Spaces are skipped, as people write "6 * 7 =": they are no key of the keypad.
  std::string text;
  for (const char c : given) {
    if (c != ' ') text += c;
  }
  if (text.empty()) {
    *error = "--type: nothing to type";
    return false;
  }
  if (const std::size_t bad = first_untypeable(text); bad != std::string::npos) {
    *error = "--type: cannot enter " + words::shown(character_at(text, bad)) +
             " (only 0-9 . + - * / =)";
    return false;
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
