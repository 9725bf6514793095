// Replays a fuzz target's seed corpus in the ordinary build, so that `make test` checks
// every seed without libFuzzer. A seed that breaks a check aborts the test.
#include <dirent.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/sim/run_plenvik.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

TEST(SeedCorpus, EverySeedPassesTheTargetsChecks) {
  const std::string folder = test::source_dir() + "/fuzz/" PLENVIK_CORPUS;
  DIR* dir = ::opendir(folder.c_str());
  ASSERT_NE(dir, nullptr) << folder;
  std::vector<std::string> seeds;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.') seeds.push_back(folder + "/" + entry->d_name);
  }
  ::closedir(dir);
  EXPECT_GE(seeds.size(), 10u);
  for (const std::string& seed : seeds) {
    SCOPED_TRACE(seed);
    const std::string bytes = test::read_file(seed);
    EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
  }
}
