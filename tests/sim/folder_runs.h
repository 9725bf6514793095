// A test that runs the built `plenvik` in a fresh folder of its own, removed afterwards.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/sim/run_plenvik.h"

namespace test {

template <class Base = ::testing::Test>
class FolderRuns : public Base {
 protected:
  void SetUp() override { folder_ = temp_folder(); }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // `plenvik ARGS...` in the folder, with standard input `input`.
  Run run(const std::vector<std::string>& args, const std::string& input = "") {
    RunOptions options;
    options.cwd = folder_;
    options.input = input;
    return run_plenvik(args, options);
  }
  std::string path(const std::string& name) const { return folder_ + "/" + name; }

  std::string folder_;
};

}  // namespace test
