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
#include "sim/script/source.h"

namespace sim {

// False with "standard input is closed" or "... is a folder" when reading it cannot
// give lines, as a folder reads as empty to a stream.
bool standard_input_readable(std::string* why);

// The most a script that cannot be read twice may hold: 6 million short lines.
constexpr std::size_t kMaxHeldScript = std::size_t{64} << 20;

class ScriptReader : public CommandSource {
 public:
  ScriptReader() = default;
  ~ScriptReader();
  ScriptReader(const ScriptReader&) = delete;
  ScriptReader& operator=(const ScriptReader&) = delete;

  // Reads the file `path`, or standard input for "-". What cannot be read twice (standard
  // input, a pipe, a device) is held in memory, up to kMaxHeldScript bytes, and checked
  // as it comes: reading stops after a line that is not text or too long, which the
  // parse then names. False with "PATH: ..." when it cannot be read or holds too much.
  bool open(const std::string& path, std::string* error);
  // Reads a stream whole and holds it, named `name` in messages.
  bool open_stream(std::istream& in, const std::string& name, std::string* error);

  // The next command into `command` (its storage reused). False at the end, with `error`
  // empty, or at a bad line, with "FILE:LINE: ...".
  bool next(Command* command, std::string* error) override;
  // Back to the first line, for another pass.
  bool rewind(std::string* error);

  const std::string& name() const { return name_; }
  // The last line read, without its end of line.
  std::string_view line() const override { return line_; }
  // Lines read so far, and whether any of them held anything but blanks.
  int lines() const { return number_; }
  bool any_content() const { return content_; }

 private:
  bool hold_standard_input(std::string* error);
  // Reads `fd` into held_ to its end, or to the end of its first bad line.
  bool hold(int fd, std::string* error);
  // Checks the lines of held_ from checked_ on; false at one that cannot be good.
  bool held_lines_good();
  // The next line into line_; false at the end of the input or on a read error.
  bool next_line(std::string* error);
  bool fill(std::string* error);

  std::string name_;
  int fd_ = -1;
  std::string held_;         // the whole input when it is not a file read twice
  std::size_t checked_ = 0;  // held_ holds good lines before this
  std::vector<char> buffer_;  // a window of the file: [begin_, end_) unread
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool at_end_ = false;  // nothing more to read into the buffer
  std::string_view line_;
  int number_ = 0;
  bool content_ = false;
};

}  // namespace sim
