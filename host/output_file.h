// Output files (screenshots, recordings, animations) written so that nothing but the
// named file ever changes: a regular file or a new name is written to a temporary file
// in the same folder and renamed over it once complete; a symlink is followed and its
// target written that way; a FIFO or a character device is written directly, as a
// stream; a folder, a block device or a socket is refused.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace host {

// Whether `path` can take an output file, without creating or opening anything there:
// false with a one-line reason for a folder, a block device, a socket, a missing or
// unwritable folder, or a FIFO or device that cannot be written.
bool check_output_path(const std::string& path, std::string* why);

// One output file being written. Until commit() succeeds the target is untouched (for a
// stream, only what was written has gone out); destroying it uncommitted removes the
// temporary file.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // False with a reason when `path` is refused or cannot be opened.
  bool open(const std::string& path, std::string* why);
  bool is_open() const { return fd_ >= 0; }
  // Whole writes; a failure is kept and reported by commit().
  bool write(const void* data, std::size_t size);
  bool write(std::string_view text) { return write(text.data(), text.size()); }
  // Puts what was written in place: flushed to disk and renamed over the target, or, for
  // a stream, closed. False with a reason when any write, the flush or the rename failed.
  bool commit(std::string* why);
  // Drops the temporary file (a stream is closed); the target stays as it was.
  void abandon();

 private:
  int fd_ = -1;
  bool stream_ = false;
  int error_ = 0;  // errno of the first failed write
  std::string path_;       // as named, for messages
  std::string target_;     // what the symlinks lead to
  std::string temporary_;  // beside the target; empty for a stream
};

// Writes `bytes` to `path` as an OutputFile; false with a one-line reason.
bool write_output_file(const std::string& path, std::string_view bytes, std::string* why);

}  // namespace host
