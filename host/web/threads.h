// Threads in the browser, where there are none: every std::thread of the host (the
// application's own) runs as a fiber on the one JavaScript thread, and control passes
// only where a real thread would block (a condition wait, a join, a pause). The host's
// code is the same as on Linux; this file's pthread functions replace emscripten's stubs
// through the linker's --wrap (see web/CMakeLists.txt).
#pragma once

namespace host::web {

// What the other fibers are doing once run_ready() has come back.
struct Pending {
  bool waiting = false;   // some fiber waits for something only this caller can give
  double wake_ms = -1;    // the earliest pause deadline (performance clock), or -1
};

// Runs every fiber that can run until each of them waits, pauses or has ended, then
// returns to the caller (the page's JavaScript), which calls again when it has posted
// an event or a pause is due.
Pending run_ready();

// Milliseconds on the clock that pause deadlines use.
double now_ms();

}  // namespace host::web
