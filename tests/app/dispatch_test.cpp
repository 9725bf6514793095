// The dispatcher reads the event record's words at their byte offsets, in the platform's
// byte order, and nothing else of it.
#include <gtest/gtest.h>

#include <cstring>

#include "app/app.h"
#include "core/calc.h"
#include "sim/run/harness_reset.h"
#include "tests/app/fake_platform.h"

namespace {

constexpr std::int32_t kRightKey = 20, kExitKey = 24;

struct Dispatch {
  std::uint16_t type;
  std::int32_t word8, word12;
  bool moves;  // the right key acted: the highlight went from column 1 to 2
  bool exits;
};

void PrintTo(const Dispatch& d, std::ostream* os) {
  *os << "type " << d.type << ", words " << d.word8 << " " << d.word12;
}

class DispatchTest : public ::testing::TestWithParam<Dispatch> {
 protected:
  void SetUp() override {
    sim::reset_calculator_state();
    fake::reset();
  }
};

TEST_P(DispatchTest, ReadsTypeStateAndKeyAtTheirOffsets) {
  const Dispatch& d = GetParam();
  // Every byte the dispatcher must not read holds a pattern that is no valid value.
  alignas(EMEventRecord) unsigned char bytes[sizeof(EMEventRecord)];
  std::memset(bytes, 0xA5, sizeof bytes);
  std::memcpy(bytes + 0, &d.type, sizeof d.type);
  std::memcpy(bytes + 8, &d.word8, sizeof d.word8);
  std::memcpy(bytes + 12, &d.word12, sizeof d.word12);

  std::uint8_t exit_flag = 0;
  EXPECT_EQ(HandleEvent(reinterpret_cast<const EMEventRecord*>(bytes), &exit_flag), 0);
  EXPECT_EQ(cursor_pos_x, d.moves ? 2 : 1);
  EXPECT_EQ(last_button, d.moves ? kRightKey : 0);
  EXPECT_EQ(exit_flag, d.exits ? 1 : 0);
  EXPECT_EQ(doExit, 0);  // only the flag it was given
}

INSTANTIATE_TEST_SUITE_P(
    Records, DispatchTest,
    ::testing::Values(
        Dispatch{2, 1, kRightKey, true, false},
        Dispatch{2, 1, kExitKey, false, true},
        Dispatch{2, 0, kExitKey, false, false}, Dispatch{2, 2, kExitKey, false, false},
        Dispatch{2, 0, kRightKey, false, false},
        // State and key swapped.
        Dispatch{2, kRightKey, 1, false, false},
        // Values whose low or high bytes alone would read as a right key pressed.
        Dispatch{2, 1, 0x01000000 + kRightKey, false, false},
        Dispatch{2, 1, kRightKey << 24, false, false},
        Dispatch{2, 0x101, kRightKey, false, false}, Dispatch{2, 1 << 24, kRightKey, false, false},
        Dispatch{0x0202, 1, kRightKey, false, false}, Dispatch{0x0200, 1, kRightKey, false, false},
        // Application events and the rest.
        Dispatch{4, 1, kExitKey, false, false}, Dispatch{4, 1, kRightKey, false, false},
        Dispatch{0, 1, kRightKey, false, false}, Dispatch{3, 1, kExitKey, false, false},
        Dispatch{0xFFFF, 1, kRightKey, false, false}));

}  // namespace
