// Output files (screenshots, recordings, animations) written so that nothing but the
// named file ever changes: a regular file or a new name is written to an unnamed file in
// the same folder (O_TMPFILE) that is linked in and renamed over it once complete, so
// that no partial file is left however the process ends; where the file system has no
// unnamed files, to a named temporary that the signals ending the process remove. A
// symlink is followed and its target written that way; a FIFO or a character device
// (/dev/stdout on a pipe or a terminal too) is written directly, as a stream; a folder, a
// block device, a socket and an empty path are refused. An existing file is replaced
// only when this user could write it in place and it is theirs (root's replacement keeps
// its owner), and the folder lets a file be made beside it. A file-size limit fails the
// write (SIGXFSZ is ignored once an output file is opened).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// Whether `path` can take an output file, by the same rules as the write and without
// making anything named there or opening a FIFO: false with a one-line reason for what
// is refused, a missing or unwritable folder, a file that may not be replaced, or a FIFO
// or device that cannot be written (/dev/tty without a controlling terminal).
bool check_output_path(const std::string& path, std::string* why);

// What `path` names on disk, to tell whether two paths name one file (symlinks and hard
// links included): its device and inode, or for a name not made yet its folder's and the
// name. Empty for a character device, which any number of writers may share, and for what
// cannot be told.
std::string file_identity(const std::string& path);

// Whether `path` leads to a FIFO or a character device, written as a stream.
bool output_is_stream(const std::string& path);

// For tests: named temporaries even where the file system has unnamed files.
void use_named_temporaries_only(bool only);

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
  // Overwrites bytes already written, at `offset` from the start; not for a stream.
  bool write_at(std::uint64_t offset, const void* data, std::size_t size);
  bool stream() const { return stream_; }
  // Puts what was written in place: flushed to disk and renamed over the target, or, for
  // a stream, closed. False with a reason when any write, the flush or the rename failed.
  bool commit(std::string* why);
  // Drops the temporary file (a stream is closed); the target stays as it was.
  void abandon();

 private:
  int link_unnamed();  // 0 or an errno

  int fd_ = -1;
  bool stream_ = false;
  bool unnamed_ = false;   // fd_ is an O_TMPFILE file, linked in on commit()
  int slot_ = -1;          // of temporary_ among those the signal handler removes
  int error_ = 0;  // errno of the first failed write
  std::string path_;       // as named, for messages
  std::string target_;     // what the symlinks lead to
  std::string temporary_;  // a named one beside the target, or empty
};

// Writes `bytes` to `path` as an OutputFile; false with a one-line reason.
bool write_output_file(const std::string& path, std::string_view bytes, std::string* why);

}  // namespace host
