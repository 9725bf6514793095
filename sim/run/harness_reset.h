// Part of the harness (sim/run/harness.h): puts the calculator's module-level variables
// back to what the program image held, so that the simulator, tests and benchmarks can
// start the calculator again in one process and each run begins as it does on the
// camera. Header only, so that the core's tests, which link no host, reset it too.
#pragma once
#include <cstddef>
#include <cstring>

#include "core/calc.h"

namespace sim {

// A byte copy of module-level variables, taken when it is constructed; restore() writes
// the bytes back. It keeps the variables' addresses, never a list of their values.
template <typename... T>
class VariableBytes {
 public:
  explicit VariableBytes(T&... variables) : addresses_{&variables...} {
    unsigned char* at = bytes_;
    ((std::memcpy(at, &variables, sizeof variables), at += sizeof variables), ...);
  }

  void restore() const {
    const unsigned char* at = bytes_;
    for (std::size_t i = 0; i < sizeof...(T); ++i) {
      std::memcpy(addresses_[i], at, kSizes[i]);
      at += kSizes[i];
    }
  }

 private:
  static constexpr std::size_t kSizes[] = {sizeof(T)...};
  void* addresses_[sizeof...(T)];
  unsigned char bytes_[(sizeof(T) + ...)];
};

// Copied while the program starts: the variables are constant-initialised, so during
// dynamic initialisation they still hold the image's values, and nothing runs the
// application before main.
inline const VariableBytes kCalculatorImage(calc_string, cursor_pos_x, cursor_pos_y, last_button,
                                            clear_on_next_number, error, doExit, display_on,
                                            calc_string_pos, new_number, new_operation);

inline void reset_calculator_state() { kCalculatorImage.restore(); }

}  // namespace sim
