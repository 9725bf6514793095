#include "host/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "host/paths.h"

namespace host {
namespace {

constexpr int kMaxSymlinks = 40;  // as the kernel's own path walk allows

// An object, not a function, so that argument-dependent lookup cannot pick std::quoted.
const auto quoted = [](const std::string& path) { return "'" + path + "'"; };

// Follows symlinks in the last part of `path` to what they lead to, which may not exist.
bool resolve(const std::string& path, std::string* target, std::string* why) {
  std::string current = path;
  for (int i = 0; i <= kMaxSymlinks; ++i) {
    struct stat info;
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      *target = current;
      return true;
    }
    std::vector<char> link(PATH_MAX + 1);
    const ssize_t length = ::readlink(current.c_str(), link.data(), link.size() - 1);
    if (length < 0) {
      *why = "cannot read the symlink " + quoted(current) + ": " + std::strerror(errno);
      return false;
    }
    const std::string next(link.data(), static_cast<std::size_t>(length));
    current = !next.empty() && next.front() == '/' ? next : folder_of(current) + "/" + next;
  }
  *why = quoted(path) + ": too many levels of symbolic links";
  return false;
}

// The permission bits a new file gets from open(2): 0666 less the umask, read without
// changing it (umask(2) would, for every thread).
mode_t new_file_mode() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) {
      return static_cast<mode_t>(0666 & ~std::stoul(line.substr(6), nullptr, 8));
    }
  }
  return 0644;
}

// What kind of thing `target` is, for writing to it. Sets `*stream` for a FIFO or a
// character device; false with a reason for anything that cannot take a file.
bool kind_of(const std::string& path, const std::string& target, bool* exists, bool* stream,
             struct stat* info, std::string* why) {
  *exists = ::stat(target.c_str(), info) == 0;
  *stream = false;
  if (!*exists) {
    if (errno == ENOENT || errno == ENOTDIR) return true;
    *why = "cannot write " + quoted(path) + ": " + std::strerror(errno);
    return false;
  }
  const char* refused = S_ISDIR(info->st_mode)    ? "a folder"
                        : S_ISBLK(info->st_mode)  ? "a block device"
                        : S_ISSOCK(info->st_mode) ? "a socket"
                                                  : nullptr;
  if (refused) {
    *why = quoted(path) + " is " + refused + ", not a file to write";
    return false;
  }
  *stream = S_ISFIFO(info->st_mode) || S_ISCHR(info->st_mode);
  return true;
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

bool check_output_path(const std::string& path, std::string* why) {
  std::string target;
  if (!resolve(path, &target, why)) return false;
  bool exists = false, stream = false;
  struct stat info;
  if (!kind_of(path, target, &exists, &stream, &info, why)) return false;
  if (stream) {
    if (::access(target.c_str(), W_OK) != 0) {
      *why = "cannot write " + quoted(path) + ": " + std::strerror(errno);
      return false;
    }
    return true;
  }
  const std::string folder = folder_of(target);
  struct stat folder_info;
  if (::stat(folder.c_str(), &folder_info) != 0 || !S_ISDIR(folder_info.st_mode)) {
    *why = "no folder " + quoted(folder) + " for " + quoted(path);
    return false;
  }
  // access() lets root through folders it still cannot create files in, such as /proc.
  std::string probe = folder + "/.plenvik-probe-XXXXXX";
  const int fd = ::access(folder.c_str(), W_OK) == 0 ? ::mkstemp(probe.data()) : -1;
  if (fd < 0) {
    *why = "cannot write into folder " + quoted(folder) + " for " + quoted(path);
    return false;
  }
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

OutputFile::~OutputFile() { abandon(); }

bool OutputFile::open(const std::string& path, std::string* why) {
  abandon();
  path_ = path;
  error_ = 0;
  if (!resolve(path, &target_, why)) return false;
  bool exists = false;
  struct stat info;
  if (!kind_of(path, target_, &exists, &stream_, &info, why)) return false;
  if (stream_) {
    // A FIFO waits here for its reader, as any writer of one does.
    fd_ = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    struct stat opened;
    if (fd_ >= 0 && (::fstat(fd_, &opened) != 0 || opened.st_dev != info.st_dev ||
                     opened.st_ino != info.st_ino)) {
      ::close(fd_);  // replaced by something else since the stat
      fd_ = -1;
      errno = EAGAIN;
    }
  } else {
    temporary_ = folder_of(target_) + "/.plenvik-XXXXXX";
    fd_ = ::mkostemp(temporary_.data(), O_CLOEXEC);
    // mkstemp's 0600 would hide the file from other users; an existing one keeps its bits.
    if (fd_ >= 0) ::fchmod(fd_, exists ? (info.st_mode & 07777) : new_file_mode());
    if (fd_ < 0) temporary_.clear();
  }
  if (fd_ < 0) {
    *why = "cannot write " + quoted(path) + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool OutputFile::write(const void* data, std::size_t size) {
  if (fd_ < 0) return false;
  if (error_ != 0) return false;
  if (!write_all(fd_, static_cast<const char*>(data), size)) {
    error_ = errno;
    return false;
  }
  return true;
}

bool OutputFile::commit(std::string* why) {
  if (fd_ < 0) {
    *why = "cannot write " + quoted(path_) + ": not open";
    return false;
  }
  int failure = error_;
  if (failure == 0 && !stream_ && ::fsync(fd_) != 0) failure = errno;
  if (::close(fd_) != 0 && failure == 0 && errno != EINTR) failure = errno;
  fd_ = -1;
  if (failure == 0 && !stream_ && std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    failure = errno;
  }
  if (failure != 0) {
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    *why = "cannot write " + quoted(path_) + ": " + std::strerror(failure);
    return false;
  }
  temporary_.clear();
  return true;
}

void OutputFile::abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

bool write_output_file(const std::string& path, std::string_view bytes, std::string* why) {
  OutputFile file;
  if (!file.open(path, why)) return false;
  file.write(bytes);
  return file.commit(why);
}

}  // namespace host
