#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "common/json_fields.hpp"

namespace core_config::testing {

/// The bytes of a file; empty when it cannot be read.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

/// A golden file of testdata/.
inline std::string Golden(const std::string& name) {
  return ReadFile(std::string(CORE_CONFIG_TESTDATA) + "/" + name);
}

/// The keys of the top-level object of `text`, in file order.
inline std::vector<std::string> TopKeys(const std::string& text) {
  std::vector<std::string> keys;
  auto doc = json_fields::Parse(text);
  for (auto it = doc.value.begin(); doc.value.is_object() && it != doc.value.end(); ++it) {
    keys.push_back(it.key());
  }
  return keys;
}

/// A fresh directory, removed with the fixture.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/core_config_testXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  bool Exists(const std::string& path) const { return std::filesystem::exists(path); }

  std::string root_;
};

/// Collects what a store hands to its error handler.
struct Errors {
  std::vector<std::string> messages;
  /// A handler that appends to `messages`.
  auto Handler() {
    return [this](const common::Error& err) { messages.push_back(err.Message()); };
  }
};

}  // namespace core_config::testing
