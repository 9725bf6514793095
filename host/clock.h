// The application's time. The application pauses with nanosleep; the host links a wrap
// of it (-Wl,--wrap=nanosleep) so that a virtual clock can make pauses instant.
#pragma once
#include <chrono>
#include <cstdint>
#include <vector>

namespace host::clock {

enum class Mode { Virtual, Real };

void set_mode(Mode mode);
Mode mode();

// Virtual: the clock's reading. Real: time since the last reset.
std::chrono::nanoseconds now();
// A script's wait: advances the virtual clock; in real time, sleeps (interruptibly).
void advance(std::chrono::nanoseconds length);
// Ends every pause in progress at once and makes later ones return at once (shutdown).
void interrupt();

// Pauses the application asked for, in order.
std::vector<std::chrono::nanoseconds> requested_pauses();

void reset();  // virtual mode, reading 0, no pauses recorded, not interrupted

}  // namespace host::clock
