#include "sim/suite/workers.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

// A build with --coverage writes its counts at exit, which a worker's _exit skips.
extern "C" void __gcov_dump(void) __attribute__((weak));

namespace sim::suite {
namespace {

[[noreturn]] void leave(int status) {
  if (__gcov_dump != nullptr) __gcov_dump();
  ::_exit(status);
}

struct Worker {
  pid_t pid = -1;
  int to = -1;    // the runner writes item numbers here
  int from = -1;  // and reads answers here
  long item = -1;  // the item in hand, or -1
  std::string received;
};

// Moves all `size` bytes at `at` through `move` (::write or ::read), again after a signal
// or a short count; false at the pipe's end or on an error.
template <typename Byte, typename Move>
bool move_all(Move move, int fd, Byte* at, std::size_t size) {
  while (size > 0) {
    const ssize_t n = move(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool write_all(int fd, const void* data, std::size_t size) {
  return move_all(::write, fd, static_cast<const char*>(data), size);
}

bool read_all(int fd, void* data, std::size_t size) {
  return move_all(::read, fd, static_cast<char*>(data), size);
}

[[noreturn]] void serve(int in, int out, const Job& job) {
  for (;;) {
    std::uint64_t index = 0;
    if (!read_all(in, &index, sizeof index)) leave(0);  // no more items
    bool end = false;
    const std::string answer = job(static_cast<std::size_t>(index), &end);
    // The answer's size, whether this worker leaves after it, the answer.
    const std::uint64_t size = answer.size();
    const char leaving = end ? 1 : 0;
    if (!write_all(out, &size, sizeof size) || !write_all(out, &leaving, 1) ||
        !write_all(out, answer.data(), answer.size())) {
      leave(1);
    }
    if (end) leave(0);
  }
}

bool spawn(std::vector<Worker>& workers, Worker* worker, const Job& job, std::string* why) {
  int down[2], up[2];
  if (::pipe2(down, O_CLOEXEC) != 0) return *why = std::strerror(errno), false;
  if (::pipe2(up, O_CLOEXEC) != 0) {
    *why = std::strerror(errno);
    ::close(down[0]);
    ::close(down[1]);
    return false;
  }
  std::fflush(nullptr);  // nothing buffered is written twice
  const pid_t pid = ::fork();
  if (pid < 0) {
    *why = std::string("fork: ") + std::strerror(errno);
    for (int fd : {down[0], down[1], up[0], up[1]}) ::close(fd);
    return false;
  }
  if (pid == 0) {
    // The other workers' ends stay with the runner, so that each sees its own end of input.
    for (const Worker& other : workers) {
      if (other.to >= 0) ::close(other.to);
      if (other.from >= 0) ::close(other.from);
    }
    ::close(down[1]);
    ::close(up[0]);
    serve(down[0], up[1], job);
  }
  ::close(down[0]);
  ::close(up[1]);
  worker->pid = pid;
  worker->to = down[1];
  worker->from = up[0];
  worker->item = -1;
  worker->received.clear();
  return true;
}

std::string how_it_ended(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    return std::string("the worker was killed by signal ") + std::to_string(WTERMSIG(status)) +
           " (" + strsignal(WTERMSIG(status)) + ")";
  }
  return "the worker ended with status " + std::to_string(WEXITSTATUS(status)) +
         " before answering";
}

void close_worker(Worker* w) {
  if (w->to >= 0) ::close(w->to);
  if (w->from >= 0) ::close(w->from);
  w->to = w->from = -1;
}

}  // namespace

bool run_workers(std::size_t count, int wanted, const Job& job, const Done& done,
                 std::string* why) {
  // A worker that has gone must not end the runner when it is handed an item.
  ::signal(SIGPIPE, SIG_IGN);
  std::vector<Worker> workers(static_cast<std::size_t>(
      std::max<long>(1, std::min<long>(wanted, static_cast<long>(count)))));
  std::size_t next = 0;
  std::size_t finished = 0;
  auto hand_out = [&](Worker* w) {
    if (next >= count) {
      if (w->to >= 0) ::close(w->to);  // its end of input: it leaves
      w->to = -1;
      return;
    }
    const std::uint64_t index = next;
    w->item = static_cast<long>(next++);
    if (!write_all(w->to, &index, sizeof index)) {
      // Gone already: its end of output says how, and the item is answered then.
      ::close(w->to);
      w->to = -1;
    }
  };
  std::size_t alive = 0;
  for (Worker& w : workers) {
    if (count == 0) break;
    if (!spawn(workers, &w, job, why)) break;
    ++alive;
    hand_out(&w);
  }
  if (alive == 0 && count > 0) return false;
  std::vector<pollfd> polls;
  std::vector<Worker*> polled;
  char buffer[1 << 16];
  while (finished < count) {
    polls.clear();
    polled.clear();
    for (Worker& w : workers) {
      if (w.from < 0) continue;
      polls.push_back({w.from, POLLIN, 0});
      polled.push_back(&w);
    }
    if (polls.empty()) {
      // Every worker has gone with items left: start another for them.
      Worker& w = workers.front();
      if (!spawn(workers, &w, job, why)) return false;
      hand_out(&w);
      continue;
    }
    if (::poll(polls.data(), polls.size(), -1) < 0) {
      if (errno == EINTR) continue;
      *why = std::string("poll: ") + std::strerror(errno);
      return false;
    }
    for (std::size_t i = 0; i < polls.size(); ++i) {
      if (polls[i].revents == 0) continue;
      Worker& w = *polled[i];
      const ssize_t n = ::read(w.from, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) {
        w.received.append(buffer, static_cast<std::size_t>(n));
        constexpr std::size_t kHead = sizeof(std::uint64_t) + 1;
        std::uint64_t size = 0;
        while (w.received.size() >= kHead) {
          std::memcpy(&size, w.received.data(), sizeof size);
          if (w.received.size() - kHead < size) break;
          const bool leaving = w.received[sizeof size] != 0;
          const std::string answer = w.received.substr(kHead, size);
          w.received.erase(0, kHead + size);
          const long item = w.item;
          w.item = -1;
          ++finished;
          if (item >= 0) done(static_cast<std::size_t>(item), &answer, {});
          if (leaving && w.to >= 0) {
            ::close(w.to);  // it takes no more; its end of output brings another
            w.to = -1;
          }
          if (w.to >= 0) hand_out(&w);
        }
        continue;
      }
      // The worker has gone: after its last item, or in the middle of one.
      close_worker(&w);
      const std::string ended = how_it_ended(w.pid);
      w.pid = -1;
      if (w.item >= 0) {
        const long item = w.item;
        w.item = -1;
        ++finished;
        done(static_cast<std::size_t>(item), nullptr, ended);
      }
      if (next < count) {
        if (!spawn(workers, &w, job, why)) continue;
        hand_out(&w);
      }
    }
  }
  for (Worker& w : workers) {
    close_worker(&w);
    if (w.pid > 0) {
      int status;
      while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
      }
      w.pid = -1;
    }
  }
  return true;
}

}  // namespace sim::suite
