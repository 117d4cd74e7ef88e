#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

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
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (unsigned char c : bytes) {
    bits = (bits << 8) | c;
    count += 8;
    while (count >= 6) {
      out += kAlphabet[(bits >> (count - 6)) & 0x3F];
      count -= 6;
    }
  }
  if (count > 0) out += kAlphabet[(bits << (6 - count)) & 0x3F];
  return out;
}

/// The keys of the top-level object of `text`, in file order.
inline std::vector<std::string> TopKeys(const std::string& text) {
  std::vector<std::string> keys;
  auto doc = common::Parse(text);
  for (auto it = doc.value.begin(); doc.value.is_object() && it != doc.value.end(); ++it) {
    keys.push_back(it.key());
  }
  return keys;
}

/// Collects what a store hands to its error handler.
struct Errors {
  std::vector<std::string> messages;
  /// A handler that appends to `messages`.
  auto Handler() {
    return [this](const common::Error& err) { messages.push_back(err.Message()); };
  }
};

}  // namespace config::testing
