#include "sim/script/reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <iterator>

#include "sim/script/words.h"

namespace sim {
namespace {

constexpr std::size_t kChunk = 1 << 16;  // read from the file at a time
constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";

}  // namespace

ScriptReader::~ScriptReader() {
  if (fd_ >= 0) ::close(fd_);
}

bool ScriptReader::open(const std::string& path, std::string* error) {
  name_ = path;
  if (path == "-") return hold_standard_input(error);
  struct stat info;
  if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    *error = path + ": is a folder, not a script";
    return false;
  }
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    *error = path + ": cannot open: " + std::strerror(errno);
    return false;
  }
  // Only a regular file can be read again from its start; a pipe's bytes are held.
  if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
    const bool held = hold(fd_, error);
    ::close(fd_);
    fd_ = -1;
    if (!held) return false;
  } else {
    buffer_.resize(kChunk + kMaxLineLength + 2);
  }
  return rewind(error);
}

bool standard_input_readable(std::string* why) {
#ifdef __EMSCRIPTEN__
  // Its fstat of standard input stats the stream's empty path and fails, whatever it is;
  // Node reopens a closed one on /dev/null, and a folder fails at the first read.
  (void)why;
  return true;
#else
  struct stat info;
  if (::fstat(STDIN_FILENO, &info) != 0) {
    *why = "standard input is closed";
    return false;
  }
  if (S_ISDIR(info.st_mode)) {
    *why = "standard input is a folder";
    return false;
  }
  return true;
#endif
}

bool ScriptReader::hold_standard_input(std::string* error) {
  if (!standard_input_readable(error)) {
    *error = "-: " + *error;
    return false;
  }
  return hold(STDIN_FILENO, error) && rewind(error);
}

bool ScriptReader::hold(int fd, std::string* error) {
  held_.clear();
  checked_ = 0;
  char chunk[kChunk];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *error = name_ + ": read error: " + std::strerror(errno);
      return false;
    }
    if (got == 0) return true;
    if (held_.size() + static_cast<std::size_t>(got) > kMaxHeldScript) {
      *error = name_ + ": more than " + std::to_string(kMaxHeldScript >> 20) +
               " MiB from a stream; give a longer script as a file";
      return false;
    }
    held_.append(chunk, static_cast<std::size_t>(got));
    // The parse names a bad line as it would in a file; no need to read past it.
    if (!held_lines_good()) return true;
  }
}

bool ScriptReader::held_lines_good() {
  for (;;) {
    const std::size_t newline = held_.find('\n', checked_);
    std::string_view line(held_.data() + checked_,
                          (newline == std::string::npos ? held_.size() : newline) - checked_);
    // A CR may be the first half of a CRLF whose LF has not come yet.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > kMaxLineLength) return false;
    const std::size_t bad = words::first_non_text(line);
    if (bad != std::string_view::npos &&
        (newline != std::string::npos || !words::utf8_prefix(line.substr(bad)))) {
      return false;
    }
    if (newline == std::string::npos) return true;
    checked_ = newline + 1;
  }
}

bool ScriptReader::open_stream(std::istream& in, const std::string& name, std::string* error) {
  name_ = name;
  held_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    *error = name + ": read error";
    return false;
  }
  return rewind(error);
}

bool ScriptReader::rewind(std::string* error) {
  number_ = 0;
  content_ = false;
  line_ = {};
  if (fd_ < 0) {
    begin_ = 0;
    end_ = held_.size();
    at_end_ = true;
    return true;
  }
  if (::lseek(fd_, 0, SEEK_SET) != 0) {
    *error = name_ + ": cannot read it again: " + std::strerror(errno);
    return false;
  }
  begin_ = end_ = 0;
  at_end_ = false;
  return true;
}

bool ScriptReader::fill(std::string* error) {
  // What is left of the window moves to its front; the rest of the window is read into.
  std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
  end_ -= begin_;
  begin_ = 0;
  while (end_ < buffer_.size()) {
    const ssize_t got = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *error = name_ + ": read error: " + std::strerror(errno);
      return false;
    }
    if (got == 0) {
      at_end_ = true;
      break;
    }
    end_ += static_cast<std::size_t>(got);
    break;
  }
  return true;
}

bool ScriptReader::next_line(std::string* error) {
  const char* data = fd_ < 0 ? held_.data() : buffer_.data();
  for (;;) {
    const char* start = data + begin_;
    const std::size_t available = end_ - begin_;
    const void* newline = std::memchr(start, '\n', std::min(available, kMaxLineLength + 2));
    if (newline || (at_end_ && available > 0) || available > kMaxLineLength + 1) {
      std::size_t length = newline ? static_cast<const char*>(newline) - start
                                   : std::min(available, kMaxLineLength + 1);
      begin_ += newline ? length + 1 : length;
      ++number_;
      if (length > 0 && start[length - 1] == '\r') --length;
      if (length > kMaxLineLength) {
        *error = name_ + ":" + std::to_string(number_) + ": line longer than " +
                 std::to_string(kMaxLineLength) + " bytes";
        return false;
      }
      line_ = std::string_view(start, length);
      return true;
    }
    if (at_end_) return false;
    if (!fill(error)) return false;
    data = buffer_.data();
  }
}

bool ScriptReader::next(Command* command, std::string* error) {
  error->clear();
  for (;;) {
    if (!next_line(error)) return false;
    // Blank lines are common in long scripts: skipped before any parsing.
    if (line_.empty()) continue;
    bool blank = false;
    if (!parse_command(line_, number_, command, &blank, error)) {
      *error = name_ + ":" + std::to_string(number_) + ": " + *error;
      return false;
    }
    if (blank) {
      // A comment counts as content; the byte-order mark of an editor's empty file does not.
      std::string_view rest = line_;
      if (number_ == 1 && rest.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        rest.remove_prefix(kByteOrderMark.size());
      }
      if (!content_ && rest.find_first_not_of(" \t") != std::string_view::npos) content_ = true;
      continue;
    }
    content_ = true;
    if (command->file != name_) command->file = name_;
    return true;
  }
}

}  // namespace sim
