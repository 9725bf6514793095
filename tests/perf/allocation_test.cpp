// The application allocates nothing, and the host allocates nothing per event once its
// caches are warm: 10^5 key events replayed after a warm-up, counted by the allocator of
// this binary, directly and through the host's event path.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "core/calc.h"
#include "host/application.h"
#include "host/display.h"
#include "host/events.h"
#include "host/reset.h"
#include "platform/gmn.h"
#include "platform/lm.h"
#include "screen/screen.h"
#include "tests/perf/counting_allocator.h"
#include "sim/run/harness_reset.h"

namespace {

constexpr int kPresses = 50000;  // each with its release: 10^5 events
constexpr std::int32_t kLcdKey = 1;
constexpr std::int32_t kExitKey = 24;

// Every key the application acts on; Select often, so that texts grow and get evaluated.
constexpr std::int32_t kKeys[] = {11, 11, 11, 11, 23, 18, 19, 20, 21, 18, 19, 20, 21,
                                  9,  10, 8,  1};

// The same seeded presses for the warm-up and the counted run.
std::vector<std::int32_t> presses() {
  std::vector<std::int32_t> keys;
  keys.reserve(kPresses);
  std::uint64_t state = 0x9e3779b97f4a7c15u;
  for (int i = 0; i < kPresses; ++i) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    keys.push_back(kKeys[(state >> 33) % (sizeof kKeys / sizeof kKeys[0])]);
  }
  return keys;
}

// The calculator as it starts, the LCD on.
void restart_calculator() {
  sim::reset_calculator_state();
  display_on = 1;
}

// What the run went through, so that a run that draws nothing cannot pass.
struct Seen {
  std::uint64_t updates = 0;
  int results = 0;
  int errors = 0;
};

class AllocationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::reset_all();
    std::string why;
    ASSERT_TRUE(host::display::load_font("DejaVu Sans", &why)) << why;
    restart_calculator();
    display_on = 0;
  }

  void TearDown() override {
    host::events::shut();
    host::application::join();
    host::reset_all();
    restart_calculator();
    display_on = 0;
  }

  // Notes a shown result or "Error" after each press.
  static void note(Seen* seen) {
    if (error != 0) {
      ++seen->errors;
    } else if (clear_on_next_number != 0) {
      ++seen->results;
    }
  }

  static void expect_exercised(const Seen& seen) {
    EXPECT_GT(seen.updates, static_cast<std::uint64_t>(kPresses / 2));
    EXPECT_GT(seen.results, 0);
    EXPECT_GT(seen.errors, 0);
  }
};

TEST_F(AllocationTest, DirectKeyEventsAllocateNothingOnceWarm) {
  SetupGraphics();
  LMEnableLCDController();
  display_on = 1;
  ClearScreen();
  Update_calc_numbers();
  Update_display();
  DrawBottomMenu();
  GMNUpdateDisplayPort();

  const std::vector<std::int32_t> keys = presses();
  auto run = [&keys](Seen* seen) {
    const std::uint64_t before = host::display::update_count();
    for (std::int32_t key : keys) {
      ProcessButtonEvent(key, 1);
      note(seen);
      ProcessButtonEvent(key, 0);
    }
    seen->updates = host::display::update_count() - before;
  };
  auto back_to_start = [] {
    if (display_on == 0) {
      ProcessButtonEvent(kLcdKey, 1);
      ProcessButtonEvent(kLcdKey, 0);
    }
    restart_calculator();
  };

  Seen warm;
  run(&warm);
  back_to_start();

  Seen counted;
  test::allocations::start();
  run(&counted);
  const std::uint64_t allocations = test::allocations::stop();

  EXPECT_EQ(allocations, 0u) << "over " << 2 * kPresses << " events called directly";
  expect_exercised(counted);
  EXPECT_EQ(counted.updates, warm.updates);
}

TEST_F(AllocationTest, EventPathAllocatesNothingOnceWarm) {
  // A listener like the simulator's trace, called on every release.
  std::uint64_t listened = 0;
  host::events::set_release_listener(
      [&listened](const EMEventRecord&, std::uint64_t) { ++listened; });
  ASSERT_EQ(JumpStart(), 0);
  // The first record is handed out once the main screen is up.
  ASSERT_TRUE(host::events::post_button(kExitKey, 0));
  ASSERT_TRUE(host::events::wait_idle());

  const std::vector<std::int32_t> keys = presses();
  // Posts in bursts and checks between them, while the application waits for events.
  auto run = [&keys](Seen* seen) {
    const std::uint64_t before = host::display::update_count();
    for (std::int32_t key : keys) {
      host::events::post_button(key, 1);
      host::events::wait_idle();
      note(seen);
      host::events::post_button(key, 0);
    }
    host::events::wait_idle();
    seen->updates = host::display::update_count() - before;
  };
  auto back_to_start = [] {
    if (display_on == 0) {
      host::events::post_button(kLcdKey, 1);
      host::events::post_button(kLcdKey, 0);
      host::events::wait_idle();
    }
    restart_calculator();
  };

  Seen warm;
  run(&warm);
  back_to_start();

  Seen counted;
  test::allocations::start();
  run(&counted);
  const std::uint64_t allocations = test::allocations::stop();

  EXPECT_EQ(allocations, 0u) << "over " << 2 * kPresses << " events posted and handled";
  EXPECT_EQ(listened, host::events::released_count());
  expect_exercised(counted);
  EXPECT_EQ(counted.updates, warm.updates);

  ASSERT_TRUE(host::events::post_button(kExitKey, 1));
  EXPECT_TRUE(host::application::wait_ended(std::chrono::seconds(5)));
}

// The application's own code cannot reach the heap: its libraries refer to none of the
// allocation functions.
TEST(ApplicationLibraries, ReferToNoAllocationFunction) {
  const std::set<std::string> forbidden = {
      "malloc", "calloc", "realloc", "free", "aligned_alloc", "posix_memalign", "memalign",
      "valloc", "strdup", "strndup", "__cxa_allocate_exception"};
  std::stringstream libraries(PLENVIK_APPLICATION_LIBRARIES);
  std::string library;
  int checked = 0;
  while (std::getline(libraries, library, ':')) {
    const std::string command = std::string(PLENVIK_NM) + " -u --format=posix '" + library + "'";
    FILE* nm = popen(command.c_str(), "r");
    ASSERT_NE(nm, nullptr) << command;
    char line[4096];
    int symbols = 0;
    while (std::fgets(line, sizeof line, nm)) {
      std::string symbol(line, std::strcspn(line, " \n"));
      if (symbol.empty() || symbol.back() == ':') continue;  // a member's header
      ++symbols;
      // operator new and new[] of every kind, and their deletes.
      const bool heap_operator = symbol.rfind("_Znw", 0) == 0 || symbol.rfind("_Zna", 0) == 0 ||
                                 symbol.rfind("_Zdl", 0) == 0 || symbol.rfind("_Zda", 0) == 0;
      EXPECT_FALSE(heap_operator || forbidden.count(symbol) != 0)
          << library << " refers to " << symbol;
    }
    EXPECT_EQ(pclose(nm), 0) << command;
    EXPECT_GT(symbols, 0) << library << ": nm listed nothing";
    ++checked;
  }
  EXPECT_EQ(checked, 4);
}

}  // namespace
