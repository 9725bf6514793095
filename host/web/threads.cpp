// Cooperative threads for the browser build. A pthread created here is a fiber with a
// stack of its own (emscripten's fibers, which ASYNCIFY makes possible); it first runs
// when its creator blocks. Mutexes stay emscripten's no-op stubs, which is sound because
// a fiber only gives up control inside a wait, with its mutex released.
#include "host/web/threads.h"

#include <emscripten.h>
#include <emscripten/fiber.h>
#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

extern "C" pthread_t __real_pthread_self(void);

// Blocks the JavaScript thread for `ms`: Node can sleep for real; a page's main thread may
// not, and spins (a pause there only happens with a script waiting on the real clock).
EM_JS(void, plenvik_block_ms, (double ms), {
  if (typeof process === 'object' && typeof SharedArrayBuffer === 'function') {
    Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, ms);
  } else {
    const end = performance.now() + ms;
    while (performance.now() < end) {
    }
  }
});

namespace host::web {
namespace {

constexpr std::size_t kStackBytes = 512 * 1024;
constexpr std::size_t kUnwindBytes = 64 * 1024;  // ASYNCIFY's record of a suspended stack

enum class State {
  Ready,    // may run
  Waiting,  // on `waits_on`, until woken or its deadline
  Idle,     // the page's caller in run_ready(): runs when no other fiber can
  Done,     // its function has returned
};

struct Fiber {
  emscripten_fiber_t context{};
  std::unique_ptr<char[]> stack;
  std::unique_ptr<char[]> unwind;
  void* (*start)(void*) = nullptr;
  void* argument = nullptr;
  void* result = nullptr;
  State state = State::Ready;
  const void* waits_on = nullptr;  // a condition, or the fiber a join waits for
  double deadline = -1;            // of a timed wait, in now_ms(); -1 for none
  bool woken = false;
};

struct Scheduler {
  std::vector<std::unique_ptr<Fiber>> fibers;  // the first is the main fiber
  Fiber* current = nullptr;

  Scheduler() {
    auto main = std::make_unique<Fiber>();
    main->unwind.reset(new char[kUnwindBytes]);
    emscripten_fiber_init_from_current_context(&main->context, main->unwind.get(),
                                               kUnwindBytes);
    current = main.get();
    fibers.push_back(std::move(main));
  }
};

Scheduler& scheduler() {
  static Scheduler instance;
  return instance;
}

bool can_run(const Fiber& fiber, double now) {
  switch (fiber.state) {
    case State::Ready:
      return true;
    case State::Waiting:
      return fiber.woken || (fiber.deadline >= 0 && now >= fiber.deadline);
    default:
      return false;
  }
}

// The next fiber after the current one, in turn, that can run; null if none.
Fiber* next_runnable(double now) {
  Scheduler& s = scheduler();
  const auto here = std::find_if(s.fibers.begin(), s.fibers.end(),
                                 [&](const auto& f) { return f.get() == s.current; });
  const std::size_t count = s.fibers.size();
  const std::size_t start = static_cast<std::size_t>(here - s.fibers.begin());
  for (std::size_t step = 1; step < count; ++step) {
    Fiber* fiber = s.fibers[(start + step) % count].get();
    if (can_run(*fiber, now)) return fiber;
  }
  return nullptr;
}

Fiber* idle_fiber() {
  for (const auto& fiber : scheduler().fibers) {
    if (fiber->state == State::Idle) return fiber.get();
  }
  return nullptr;
}

double earliest_deadline() {
  double earliest = -1;
  for (const auto& fiber : scheduler().fibers) {
    if (fiber->state == State::Waiting && !fiber->woken && fiber->deadline >= 0 &&
        (earliest < 0 || fiber->deadline < earliest)) {
      earliest = fiber->deadline;
    }
  }
  return earliest;
}

// The time deadlines are compared with; no clock is read while no fiber has a deadline
// (a press on the virtual clock has none).
double deadline_clock() { return earliest_deadline() < 0 ? 0 : now_ms(); }

void switch_to(Fiber* next) {
  Scheduler& s = scheduler();
  Fiber* from = s.current;
  s.current = next;
  emscripten_fiber_swap(&from->context, &next->context);
}

// Gives up control until the current fiber can run again: to another fiber that can, to
// the page's caller when none can, or else sleeps until the earliest deadline. Returns
// whether the fiber was woken (rather than timed out). Never returns for a Done fiber.
bool block() {
  Fiber* self = scheduler().current;
  for (;;) {
    const double now = deadline_clock();
    if (can_run(*self, now)) break;
    if (Fiber* next = next_runnable(now)) {
      switch_to(next);
      continue;
    }
    if (Fiber* idle = idle_fiber(); idle && idle != self) {
      switch_to(idle);
      continue;
    }
    const double wake = earliest_deadline();
    if (wake < 0) {
      std::fprintf(stderr, "plenvik: every thread of the host waits for another one\n");
      std::abort();
    }
    plenvik_block_ms(std::max(0.0, wake - now));
  }
  const bool woken = self->woken;
  self->state = State::Ready;
  self->waits_on = nullptr;
  self->deadline = -1;
  self->woken = false;
  return woken;
}

bool wait_on(const void* what, double deadline) {
  Fiber* self = scheduler().current;
  self->state = State::Waiting;
  self->waits_on = what;
  self->deadline = deadline;
  self->woken = false;
  return block();
}

void wake(const void* what, bool all) {
  for (const auto& fiber : scheduler().fibers) {
    if (fiber->state == State::Waiting && fiber->waits_on == what && !fiber->woken) {
      fiber->woken = true;
      if (!all) return;
    }
  }
}

void run_fiber(void* data) {
  Fiber* self = static_cast<Fiber*>(data);
  self->result = self->start(self->argument);
  self->state = State::Done;
  wake(self, true);
  block();  // a finished fiber is never resumed
}

Fiber* find(pthread_t thread) {
  for (const auto& fiber : scheduler().fibers) {
    if (reinterpret_cast<pthread_t>(fiber.get()) == thread) return fiber.get();
  }
  return nullptr;
}

}  // namespace

double now_ms() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

Pending run_ready() {
  Scheduler& s = scheduler();
  Fiber* self = s.current;
  self->state = State::Idle;
  while (Fiber* next = next_runnable(deadline_clock())) switch_to(next);
  self->state = State::Ready;
  Pending pending;
  for (const auto& fiber : s.fibers) {
    if (fiber->state == State::Waiting && !fiber->woken && fiber->deadline < 0) {
      pending.waiting = true;
    }
  }
  pending.wake_ms = earliest_deadline();
  return pending;
}

}  // namespace host::web

using host::web::Fiber;
using host::web::scheduler;

extern "C" {

int __wrap_pthread_create(pthread_t* thread, const pthread_attr_t* /*attr*/,
                          void* (*start)(void*), void* argument) {
  if (!thread || !start) return EINVAL;
  auto fiber = std::make_unique<Fiber>();
  fiber->stack.reset(new char[host::web::kStackBytes]);
  fiber->unwind.reset(new char[host::web::kUnwindBytes]);
  fiber->start = start;
  fiber->argument = argument;
  emscripten_fiber_init(&fiber->context, host::web::run_fiber, fiber.get(), fiber->stack.get(),
                        host::web::kStackBytes, fiber->unwind.get(), host::web::kUnwindBytes);
  *thread = reinterpret_cast<pthread_t>(fiber.get());
  scheduler().fibers.push_back(std::move(fiber));
  return 0;
}

int __wrap_pthread_join(pthread_t thread, void** result) {
  Fiber* fiber = host::web::find(thread);
  if (!fiber || fiber == scheduler().fibers.front().get()) return ESRCH;
  if (fiber == scheduler().current) return EDEADLK;
  while (fiber->state != host::web::State::Done) host::web::wait_on(fiber, -1);
  if (result) *result = fiber->result;
  auto& fibers = scheduler().fibers;
  fibers.erase(std::find_if(fibers.begin(), fibers.end(),
                            [&](const auto& f) { return f.get() == fiber; }));
  return 0;
}

// Only the host's own threads exist, and each is joined.
int __wrap_pthread_detach(pthread_t thread) { return host::web::find(thread) ? 0 : ESRCH; }

pthread_t __wrap_pthread_self(void) {
  Fiber* current = scheduler().current;
  if (current == scheduler().fibers.front().get()) return __real_pthread_self();
  return reinterpret_cast<pthread_t>(current);
}

int __wrap_pthread_cond_wait(pthread_cond_t* condition, pthread_mutex_t* /*mutex*/) {
  host::web::wait_on(condition, -1);
  return 0;
}

int __wrap_pthread_cond_timedwait(pthread_cond_t* condition, pthread_mutex_t* /*mutex*/,
                                  const struct timespec* until) {
  if (!until) return EINVAL;
  const double deadline = until->tv_sec * 1e3 + until->tv_nsec / 1e6;
  if (host::web::now_ms() >= deadline) return ETIMEDOUT;
  return host::web::wait_on(condition, deadline) ? 0 : ETIMEDOUT;
}

int __wrap_pthread_cond_signal(pthread_cond_t* condition) {
  host::web::wake(condition, false);
  return 0;
}

int __wrap_pthread_cond_broadcast(pthread_cond_t* condition) {
  host::web::wake(condition, true);
  return 0;
}

}  // extern "C"
