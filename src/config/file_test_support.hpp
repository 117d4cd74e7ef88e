// Helpers for tests that work on real configuration files.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/testing/files.hpp"
#include "common/testing/temp_dir.hpp"

namespace config::testing {

using common::testing::DirectoryEntries;
using common::testing::ReadFile;
using common::testing::WriteFile;

/// A fresh directory `root_` (mode 0755), removed with the fixture.
class TempDirTest : public ::testing::Test {
 protected:
  TempDirTest() { std::filesystem::permissions(root_, std::filesystem::perms(0755)); }
  bool Exists(const std::string& path) const { return std::filesystem::exists(path); }

  common::testing::TempDir dir_;
  const std::string root_ = dir_.Path();
};

}  // namespace config::testing
