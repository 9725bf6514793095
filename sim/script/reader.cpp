#include "sim/script/reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <iterator>

namespace sim {
namespace {

constexpr std::size_t kChunk = 1 << 16;  // read from the file at a time

}  // namespace

ScriptReader::~ScriptReader() {
  if (fd_ >= 0) ::close(fd_);
}

bool ScriptReader::open(const std::string& path, std::string* error) {
  if (path == "-") return open_stream(std::cin, "-", error);
  name_ = path;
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
    std::string bytes;
    char chunk[kChunk];
    for (;;) {
      const ssize_t got = ::read(fd_, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        *error = path + ": read error: " + std::strerror(errno);
        return false;
      }
      if (got == 0) break;
      bytes.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd_);
    fd_ = -1;
    held_ = std::move(bytes);
  } else {
    buffer_.resize(kChunk + kMaxLineLength + 2);
  }
  return rewind(error);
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
      if (!content_ && line_.find_first_not_of(" \t") != std::string_view::npos) content_ = true;
      continue;
    }
    content_ = true;
    if (command->file != name_) command->file = name_;
    return true;
  }
}

}  // namespace sim
