// The files a run reads and writes, checked before the application starts.
#pragma once
#include <string>
#include <vector>

#include "sim/script/script.h"

namespace sim {

// The files one run reads and writes, told apart by what they are on disk
// (host::file_identity: symlinks and hard links are the file they lead to), so that no
// output replaces the script, a reference the script reads or another output of the run.
// The script's `screenshot` lines to one file are one output, written each time, and so
// are the diffs of one reference.
class RunFiles {
 public:
  // `what` says what the file is in a message about another: "the script being run
  // (--events s.script)". False with "'PATH' is WHAT" when `path` is an output already.
  bool add_input(const std::string& path, const std::string& what, std::string* why);
  // `kind` tells outputs that may share a file ("screenshot" lines) from those that may
  // not (empty); `by` names it: "--screenshot", "s.script:3: screenshot". False with
  // "'PATH' is WHAT" when `path` is an input or another output.
  bool add_output(const std::string& path, const std::string& kind, const std::string& by,
                  std::string* why);

 private:
  struct Entry {
    std::string identity;
    bool output;
    std::string kind;
    std::string what;
  };
  bool add(const std::string& path, Entry entry, std::string* why);
  std::vector<Entry> entries_;
};

// Where expect-screen writes the diff of a mismatch with `reference`: FILE.diff.png.
std::string diff_path(const std::string& reference);

// Checks what can be checked before a run: screenshot folders writable, references
// readable PNGs of the port's size, and with `files` that no output is another file of
// the run. Returns false with "FILE:LINE: ..." for the first problem.
bool check_files(const Script& script, int port_width, int port_height, std::string* error,
                 RunFiles* files = nullptr);
// The same for one command.
bool check_command_files(const Command& command, int port_width, int port_height,
                         std::string* error, RunFiles* files = nullptr);

}  // namespace sim
