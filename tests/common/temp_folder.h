// A test with a fresh folder of its own under the temporary folder (TMPDIR's when it is
// set, else /tmp), removed afterwards; `Base` is the gtest fixture it extends (TestWithParam<...> for a table).
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace test {

template <class Base = ::testing::Test>
class TempFolderTest : public Base {
 protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "plenvik-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string folder_;
};

}  // namespace test
