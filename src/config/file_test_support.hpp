#pragma once
// Helpers for tests that work on real files.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace config::testing {

/// The bytes of a file; empty when it cannot be read.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

/// Replaces the file's content with `bytes`.
inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

/// A fresh directory `root_` (mode 0755), removed with the fixture.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/configuration_testXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    std::filesystem::permissions(root_, std::filesystem::perms(0755));
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  bool Exists(const std::string& path) const { return std::filesystem::exists(path); }

  std::string root_;
};

}  // namespace config::testing
