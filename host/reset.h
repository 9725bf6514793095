// Back to a fresh host between runs and tests.
#pragma once

namespace host {

// Resets every host service: display, events, application, clock, LCD, product, LEDs.
void reset_all();

}  // namespace host
