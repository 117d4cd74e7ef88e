// Test support for the stores: golden files, token payloads and the keys of a
// saved file.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/base64.hpp"
#include "common/error.hpp"
#include "common/json_fields.hpp"
#include "config/file_test_support.hpp"

namespace config::testing {

/// A golden file of testdata/.
inline std::string Golden(const std::string& name) {
  return ReadFile(std::string(CORE_CONFIG_TESTDATA) + "/" + name);
}

/// Standard Base64 without padding, as tokens carry their segments.
inline std::string Base64(std::string_view bytes) {
  std::string out = common::Base64Encode(bytes);
  out.erase(out.find_last_not_of('=') + 1);
  return out;
}

/// The keys of the top-level object of `text`, in file order.
inline std::vector<std::string> TopKeys(const std::string& text) {
  std::vector<std::string> keys;
  auto doc = common::Parse(text);
  for (auto it = doc.Value.begin(); doc.Value.is_object() && it != doc.Value.end(); ++it) {
    keys.push_back(it.key());
  }
  return keys;
}

/// Collects what a store hands to its error handler.
struct Errors {
  std::vector<std::string> Messages;
  /// A handler that appends to `Messages`.
  auto Handler() {
    return [this](const common::Error& err) { Messages.push_back(err.Message()); };
  }
};

}  // namespace config::testing
