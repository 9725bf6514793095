// Counts the heap allocations of the whole process (every thread) while counting is on:
// malloc, calloc, realloc, the aligned allocators and every operator new.
#pragma once
#include <cstdint>

namespace test::allocations {

void start();            // zeroes the count and counts from now on
std::uint64_t stop();    // stops counting; returns the allocations counted
std::uint64_t counted(); // the count so far

}  // namespace test::allocations
