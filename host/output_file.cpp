#include "host/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <vector>

#include "host/paths.h"

namespace host {
namespace {

constexpr int kMaxSymlinks = 40;  // as the kernel's own path walk allows

std::atomic<bool> named_temporaries_only{false};

// An object, not a function, so that argument-dependent lookup cannot pick std::quoted.
const auto quoted = [](const std::string& path) { return "'" + path + "'"; };

// Follows symlinks in the last part of `path` to what they lead to, which may not exist.
// A link to something that is not a regular file is taken as it is: /dev/stdout's
// /proc/self/fd/1 may lead to "pipe:[N]", a name that is no path.
bool resolve(const std::string& path, std::string* target, std::string* why) {
  std::string current = path;
  for (int i = 0; i <= kMaxSymlinks; ++i) {
    struct stat info;
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode) ||
        (::stat(current.c_str(), &info) == 0 && !S_ISREG(info.st_mode))) {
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
  if (path.empty()) {
    *why = "an empty path names no file";
    return false;
  }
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

// Whether a stream can be written: the same test as its open would make, without opening
// it (a FIFO's open waits for a reader), but for the controlling terminal, whose open
// only fails when there is none.
bool stream_writable(const std::string& path, const std::string& target, const struct stat& info,
                     std::string* why) {
  if (S_ISCHR(info.st_mode) && info.st_rdev == makedev(5, 0)) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      *why = "cannot write " + quoted(path) + ": " +
             (errno == ENXIO ? std::string("no controlling terminal") : std::strerror(errno));
      return false;
    }
    ::close(fd);
    return true;
  }
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    *why = "cannot write " + quoted(path) + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// File systems of the kernel's own where nobody makes files, though root's access(2)
// passes: proc, sysfs, cgroup and cgroup2.
bool pseudo_file_system(const std::string& folder) {
  struct statfs info;
  if (::statfs(folder.c_str(), &info) != 0) return false;
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0x9fa0ul:      // proc
    case 0x62656572ul:  // sysfs
    case 0x27e0ebul:    // cgroup
    case 0x63677270ul:  // cgroup2
      return true;
    default:
      return false;
  }
}

// An unnamed file in `folder` (O_TMPFILE): -1 with errno EOPNOTSUPP where the file system
// or the build has none.
int unnamed_file(const std::string& folder, mode_t mode) {
#if defined(O_TMPFILE) && !defined(__EMSCRIPTEN__)
  if (!named_temporaries_only.load()) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  }
#else
  (void)folder;
  (void)mode;
#endif
  errno = EOPNOTSUPP;
  return -1;
}

// Whether a new file can be made in `folder`, making nothing that has a name: an unnamed
// file where the file system has them, the permission bits elsewhere.
bool folder_takes_files(const std::string& folder) {
  const int fd = unnamed_file(folder, 0600);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  if (errno != EOPNOTSUPP) return false;
  return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0 &&
         !pseudo_file_system(folder);
}

// What may be replaced: a regular file this user could write in place and that is theirs
// (root's replacement keeps the owner). The output check and the write both ask this.
bool may_replace(const std::string& path, const std::string& target, const struct stat& info,
                 std::string* why) {
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    *why = "cannot replace " + quoted(path) + ": " + std::strerror(errno);
    return false;
  }
  const uid_t user = ::geteuid();
  if (user != 0 && info.st_uid != user) {
    *why = "cannot replace " + quoted(path) + ": it belongs to another user";
    return false;
  }
  return true;
}

// The check of a regular file or a new name: what the write will do, asked of the folder
// by making the same unnamed file it will make.
bool may_write(const std::string& path, const std::string& target, bool exists,
               const struct stat& info, std::string* why) {
  const std::string folder = folder_of(target);
  struct stat folder_info;
  if (::stat(folder.c_str(), &folder_info) != 0 || !S_ISDIR(folder_info.st_mode)) {
    *why = "no folder " + quoted(folder) + " for " + quoted(path);
    return false;
  }
  if (exists && !may_replace(path, target, info, why)) return false;
  if (!folder_takes_files(folder)) {
    *why = "cannot write into folder " + quoted(folder) + " for " + quoted(path);
    return false;
  }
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

// The named temporaries being written, for the handler of the signals that end the
// process by default: it removes them, then lets the signal end the process. Fixed slots,
// written before they are marked used, so that the handler reads no half-made name.
struct Slot {
  std::atomic<bool> used{false};
  char path[PATH_MAX];
};
std::array<Slot, 16> named_slots;
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM,
                                  SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF};

void remove_named_temporaries(int signal) {
  for (Slot& slot : named_slots) {
    if (slot.used.load(std::memory_order_acquire)) ::unlink(slot.path);
  }
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// Installs the handler, once, for each of those signals whose action is still the
// default (one that is ignored or handled ends nothing here).
void guard_named_temporaries() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int signal : kEndingSignals) {
      struct sigaction current;
      if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
          (current.sa_flags & SA_SIGINFO) != 0) {
        continue;
      }
      struct sigaction handler {};
      handler.sa_handler = remove_named_temporaries;
      sigfillset(&handler.sa_mask);
      ::sigaction(signal, &handler, nullptr);
    }
  });
}

int register_named(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  guard_named_temporaries();
  static std::mutex taking;
  std::lock_guard<std::mutex> lock(taking);
  for (std::size_t i = 0; i < named_slots.size(); ++i) {
    Slot& slot = named_slots[i];
    if (slot.used.load(std::memory_order_relaxed)) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.used.store(true, std::memory_order_release);
    return static_cast<int>(i);
  }
  return -1;  // more at once than the slots: such a file is only removed by its owner
}

void unregister_named(int slot) {
  if (slot >= 0) named_slots[static_cast<std::size_t>(slot)].used.store(false);
}

// A file-size limit (ulimit -f) fails the write with EFBIG instead of ending the process.
void ignore_file_size_signal() {
  static std::once_flag once;
  std::call_once(once, [] { ::signal(SIGXFSZ, SIG_IGN); });
}

}  // namespace

bool check_output_path(const std::string& path, std::string* why) {
  std::string target;
  if (path.empty()) {
    *why = "an empty path names no file";
    return false;
  }
  if (!resolve(path, &target, why)) return false;
  bool exists = false, stream = false;
  struct stat info;
  if (!kind_of(path, target, &exists, &stream, &info, why)) return false;
  if (stream) return stream_writable(path, target, info, why);
  return may_write(path, target, exists, info, why);
}

std::string file_identity(const std::string& path) {
  const auto key = [](const struct stat& info) {
    return std::to_string(static_cast<unsigned long long>(info.st_dev)) + ":" +
           std::to_string(static_cast<unsigned long long>(info.st_ino));
  };
  struct stat info;
  if (::stat(path.c_str(), &info) == 0) return S_ISCHR(info.st_mode) ? std::string() : key(info);
  std::string target, why;
  if (path.empty() || !resolve(path, &target, &why)) return {};
  struct stat folder;
  if (::stat(folder_of(target).c_str(), &folder) != 0) return {};
  const std::size_t slash = target.find_last_of('/');
  return key(folder) + "/" + (slash == std::string::npos ? target : target.substr(slash + 1));
}

bool output_is_stream(const std::string& path) {
  std::string target, why;
  struct stat info;
  return resolve(path, &target, &why) && ::stat(target.c_str(), &info) == 0 &&
         (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode));
}

void use_named_temporaries_only(bool only) { named_temporaries_only.store(only); }

OutputFile::~OutputFile() { abandon(); }

bool OutputFile::open(const std::string& path, std::string* why) {
  abandon();
  ignore_file_size_signal();
  path_ = path;
  error_ = 0;
  if (path.empty()) {
    *why = "an empty path names no file";
    return false;
  }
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
    if (exists && !may_replace(path, target_, info, why)) return false;
    const std::string folder = folder_of(target_);
    // Unnamed until it is complete, so that nothing is left however the process ends.
    fd_ = unnamed_file(folder, 0600);
    unnamed_ = fd_ >= 0;
    if (fd_ < 0 && errno == EOPNOTSUPP) {
      temporary_ = folder + "/.plenvik-XXXXXX";
      fd_ = ::mkostemp(temporary_.data(), O_CLOEXEC);
      if (fd_ < 0) temporary_.clear();
      if (fd_ >= 0) slot_ = register_named(temporary_);
    }
    if (fd_ >= 0) {
      // The replaced file's owner, group and bits, as far as this user may give them;
      // mkstemp's 0600 would hide a new file from other users.
      // Not a member of the file's group, the user cannot give it: the new file keeps
      // the folder's or the user's.
      if (exists && ::fchown(fd_, info.st_uid, info.st_gid) != 0) errno = 0;
      ::fchmod(fd_, exists ? (info.st_mode & 07777) : new_file_mode());
    }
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

bool OutputFile::write_at(std::uint64_t offset, const void* data, std::size_t size) {
  if (fd_ < 0 || stream_ || error_ != 0) return false;
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::pwrite(fd_, bytes, size, static_cast<off_t>(offset));
    if (written < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      return false;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
    offset += static_cast<std::uint64_t>(written);
  }
  return true;
}

// Gives the complete unnamed file its name: linked in under a temporary name and renamed
// over the target, or linked in as the target when there is none yet.
int OutputFile::link_unnamed() {
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    return 0;
  }
  if (errno != EEXIST) return errno;
  const std::string folder = folder_of(target_);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = folder + "/.plenvik-XXXXXX";
    // mkstemp's way to a free name; the file it makes is given up for the link at once.
    const int placeholder = ::mkostemp(name.data(), O_CLOEXEC);
    if (placeholder < 0) return errno;
    ::close(placeholder);
    ::unlink(name.c_str());
    const int slot = register_named(name);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      const int error = errno;
      unregister_named(slot);
      if (error == EEXIST) continue;
      return error;
    }
    int error = 0;
    if (std::rename(name.c_str(), target_.c_str()) != 0) {
      error = errno;
      ::unlink(name.c_str());
    }
    unregister_named(slot);
    return error;
  }
  return EEXIST;
}

bool OutputFile::commit(std::string* why) {
  if (fd_ < 0) {
    *why = "cannot write " + quoted(path_) + ": not open";
    return false;
  }
  int failure = error_;
  if (failure == 0 && !stream_ && ::fsync(fd_) != 0) failure = errno;
  if (failure == 0 && unnamed_) failure = link_unnamed();
  if (::close(fd_) != 0 && failure == 0 && errno != EINTR) failure = errno;
  fd_ = -1;
  unnamed_ = false;
  if (failure == 0 && !temporary_.empty() &&
      std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    failure = errno;
  }
  if (failure != 0 && !temporary_.empty()) ::unlink(temporary_.c_str());
  unregister_named(slot_);
  slot_ = -1;
  temporary_.clear();
  if (failure != 0) {
    *why = "cannot write " + quoted(path_) + ": " + std::strerror(failure);
    return false;
  }
  return true;
}

void OutputFile::abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  unnamed_ = false;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  unregister_named(slot_);
  slot_ = -1;
  temporary_.clear();
}

bool write_output_file(const std::string& path, std::string_view bytes, std::string* why) {
  OutputFile file;
  if (!file.open(path, why)) return false;
  file.write(bytes);
  return file.commit(why);
}

}  // namespace host
