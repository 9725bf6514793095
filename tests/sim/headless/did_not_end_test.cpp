// A headless run whose application does not end at the exit key: one line, exit status 3.
// This binary links with -Wl,--wrap=AMCreateApplication, so that the run's start creates
// an application that ignores the exit key and never returns.
#include <gtest/gtest.h>

#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

#include "host/application.h"
#include "platform/am.h"
#include "platform/em.h"
#include "sim/headless/headless.h"

extern "C" int __real_AMCreateApplication(const char* name, uint8_t* appId,
                                          AMMainFunction mainFunction, int32_t reserved1,
                                          int32_t reserved2, int32_t stackSize);

namespace {

// Takes and gives back every record, the exit key's too, until the queue is shut; then
// waits for what never comes. The process ends around it.
int deaf_main() {
  const std::uint8_t id = host::application::kAppId;
  EMOpen(id, 0);
  EMEventRecord* record = nullptr;
  while (EMGetEvent(id, &record) == 0) EMReleaseEventRecord(record);
  static std::mutex mutex;
  static std::condition_variable never;
  std::unique_lock<std::mutex> lock(mutex);
  never.wait(lock, [] { return false; });
  return 0;
}

}  // namespace

extern "C" int __wrap_AMCreateApplication(const char* name, uint8_t* appId,
                                          AMMainFunction, int32_t reserved1,
                                          int32_t reserved2, int32_t stackSize) {
  return __real_AMCreateApplication(name, appId, deaf_main, reserved1, reserved2, stackSize);
}

namespace {

// The trace up to the end is written out too: the typed key's records, each traced as it
// is released, before the run goes on.
TEST(DidNotEnd, AHeadlessRunWhoseApplicationDoesNotEndSaysSoAndExitsThree) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The death test runs this body again in a new process: the environment hands it the
  // parent's file for standard output.
  const char* const kOut = "PLENVIK_DID_NOT_END_OUT";
  if (std::getenv(kOut) == nullptr) {
    std::string name =
        (std::filesystem::temp_directory_path() / "plenvik-did-not-end-XXXXXX").string();
    const int fd = ::mkstemp(name.data());
    ASSERT_GE(fd, 0);
    ::close(fd);
    ::setenv(kOut, name.c_str(), 1);
  }
  const std::string out = std::getenv(kOut);
  sim::RunOptions run;
  sim::HeadlessOptions options;
  options.trace = true;
  options.type_text = "5";  // the select key under the highlight at the start
  EXPECT_EXIT(
      {
        if (std::freopen(out.c_str(), "w", stdout) == nullptr) std::_Exit(9);
        sim::run_headless(sim::Mode::Type, options, run);
      },
      ::testing::ExitedWithCode(3), "the application did not end");
  std::ifstream file(out);
  const std::string trace((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::remove(out.c_str());
  ::unsetenv(kOut);
  EXPECT_EQ(trace.rfind("{\"seq\":1,", 0), 0u) << trace;
}

}  // namespace
