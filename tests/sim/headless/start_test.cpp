// Headless runs whose application cannot be created or whose animation cannot start: the
// one line, the exit status, and nothing written after it. This binary
// links with -Wl,--wrap=AMCreateApplication, so that each test decides what the start
// creates.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/am.h"
#include "sim/headless/headless.h"

extern "C" int __real_AMCreateApplication(const char* name, uint8_t* appId,
                                          AMMainFunction mainFunction, int32_t reserved1,
                                          int32_t reserved2, int32_t stackSize);

namespace {

enum class Start { Real, Refused };
Start g_start = Start::Real;

}  // namespace

extern "C" int __wrap_AMCreateApplication(const char* name, uint8_t* appId,
                                          AMMainFunction mainFunction, int32_t reserved1,
                                          int32_t reserved2, int32_t stackSize) {
  if (g_start == Start::Refused) return 7;
  return __real_AMCreateApplication(name, appId, mainFunction, reserved1, reserved2,
                                    stackSize);
}

namespace {

using ::testing::HasSubstr;

struct StartCase {
  const char* name;
  Start start;
  int zoom;  // of the animation, 0 for none
  int status;
  const char* message;
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class HeadlessStart : public ::testing::TestWithParam<StartCase> {
 protected:
  void SetUp() override {
    std::string name =
        (std::filesystem::temp_directory_path() / "plenvik-start-XXXXXX").string();
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    folder_ = name;
  }
  void TearDown() override {
    g_start = Start::Real;
    std::filesystem::remove_all(folder_);
  }
  std::string folder_;
};

// The demo is the run that goes on to a screenshot and a line of its own: neither may
// follow a run that never started or failed.
TEST_P(HeadlessStart, EndsWithItsLineAndWritesNothingAfter) {
  const StartCase& c = GetParam();
  g_start = c.start;
  sim::HeadlessOptions options;
  options.screenshot = folder_ + "/shot.png";
  sim::RunOptions run;
  if (c.zoom != 0) {
    options.animation = folder_ + "/a.webp";
    run.capture.zoom = c.zoom;
  }
  ::testing::internal::CaptureStderr();
  const int status = sim::run_headless(sim::Mode::Demo, options, run);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, c.status) << err;
  EXPECT_THAT(err, HasSubstr(c.message));
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
  EXPECT_FALSE(std::filesystem::exists(options.screenshot));
}

const StartCase kStarts[] = {
    {"not_created", Start::Refused, 0, 3, "the application could not be created (status 7)"},
    {"animation_refused", Start::Real, -1, 3, "--animation: the zoom must be 1 to "},
};

INSTANTIATE_TEST_SUITE_P(Runs, HeadlessStart, ::testing::ValuesIn(kStarts),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
