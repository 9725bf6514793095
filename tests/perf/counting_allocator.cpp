// Stands in front of glibc's allocator for the whole binary; the counting itself never
// allocates, so it is safe from any thread and from inside the allocator's callers.
#include "tests/perf/counting_allocator.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

extern "C" {
// Replaces the malloc family and the new and delete operators of the binary, handing the real work
// to glibc's __libc_ functions, declared here by hand. Requests for memory pass through note,
// which raises a shared counter while a flag is set; releases are not counted. A test calls start,
// runs the code it measures and takes the total from stop.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);
}

namespace {

// Both atomics are constant-initialized, so allocations made before any constructor has run
// already find them valid.
std::atomic<bool> counting{false};
std::atomic<std::uint64_t> count{0};

// Runs before the request is served, so failed requests count too. Relaxed order is enough for a
// plain total, but a thread allocating while start or stop runs may be counted or missed.
void note() {
  if (counting.load(std::memory_order_relaxed)) count.fetch_add(1, std::memory_order_relaxed);
}

void* allocate(std::size_t size) {
  note();
  // operator new must return a non-null pointer even for size 0, while malloc may return null
  // there, which would be taken for a failure.
  void* pointer = __libc_malloc(size == 0 ? 1 : size);
  if (!pointer) throw std::bad_alloc();
  return pointer;
}

void* allocate_aligned(std::size_t size, std::align_val_t alignment) {
  note();
  void* pointer = __libc_memalign(static_cast<std::size_t>(alignment), size == 0 ? 1 : size);
  if (!pointer) throw std::bad_alloc();
  return pointer;
}

}  // namespace

namespace test::allocations {

void start() {
  // Zeroed before the flag goes up; the other way round, allocations counted in between would be
  // lost.
  count.store(0);
  counting.store(true);
}

std::uint64_t stop() {
  counting.store(false);
  return count.load();
}

std::uint64_t counted() { return count.load(); }

}  // namespace test::allocations

extern "C" {

void* malloc(std::size_t size) {
  note();
  return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
  note();
  return __libc_calloc(count, size);
}

// Counts one for each call, even if the block is resized in place.
void* realloc(void* pointer, std::size_t size) {
  note();
  return __libc_realloc(pointer, size);
}

void free(void* pointer) { __libc_free(pointer); }

void* memalign(std::size_t alignment, std::size_t size) {
  note();
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
  note();
  return __libc_memalign(alignment, size);
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size) {
  note();
  // The second test finds powers of two: 24 is a multiple of 8, but 24 & 23 is 16, so it is
  // refused. Errors are returned, and *result is left untouched.
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* pointer = __libc_memalign(alignment, size);
  if (!pointer) return ENOMEM;
  *result = pointer;
  return 0;
}

}  // extern "C"

// allocate calls __libc_malloc and not the malloc above, so one new counts once.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
// Must return null on failure, so it cannot use allocate, which throws.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  note();
  return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  note();
  return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocate_aligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocate_aligned(size, alignment);
}
// Every form of new here takes its memory from __libc_malloc or __libc_memalign, and __libc_free
// releases both, so the deletes can ignore size and alignment.
void operator delete(void* pointer) noexcept { __libc_free(pointer); }
void operator delete[](void* pointer) noexcept { __libc_free(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { __libc_free(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { __libc_free(pointer); }
void operator delete(void* pointer, std::align_val_t) noexcept { __libc_free(pointer); }
void operator delete[](void* pointer, std::align_val_t) noexcept { __libc_free(pointer); }
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept {
  __libc_free(pointer);
}
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept {
  __libc_free(pointer);
}
