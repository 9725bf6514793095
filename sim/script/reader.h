// Reading a script one command at a time: a large script is checked in one pass and run
// in a second, without holding its commands.
#pragma once
#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "sim/script/script.h"

namespace sim {

class ScriptReader {
 public:
  ScriptReader() = default;
  ~ScriptReader();
  ScriptReader(const ScriptReader&) = delete;
  ScriptReader& operator=(const ScriptReader&) = delete;

  // Reads the file `path`, or standard input for "-" (held in memory, as it cannot be
  // read twice). False with "PATH: ..." when it cannot be read.
  bool open(const std::string& path, std::string* error);
  // Reads a stream whole and holds it, named `name` in messages.
  bool open_stream(std::istream& in, const std::string& name, std::string* error);

  // The next command into `command` (its storage reused). False at the end, with `error`
  // empty, or at a bad line, with "FILE:LINE: ...".
  bool next(Command* command, std::string* error);
  // Back to the first line, for another pass.
  bool rewind(std::string* error);

  const std::string& name() const { return name_; }
  // The last line read, without its end of line.
  std::string_view line() const { return line_; }
  // Lines read so far, and whether any of them held anything but blanks.
  int lines() const { return number_; }
  bool any_content() const { return content_; }

 private:
  // The next line into line_; false at the end of the input or on a read error.
  bool next_line(std::string* error);
  bool fill(std::string* error);

  std::string name_;
  int fd_ = -1;
  std::string held_;         // the whole input when it is not a file read twice
  std::vector<char> buffer_;  // a window of the file: [begin_, end_) unread
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool at_end_ = false;  // nothing more to read into the buffer
  std::string_view line_;
  int number_ = 0;
  bool content_ = false;
};

}  // namespace sim
