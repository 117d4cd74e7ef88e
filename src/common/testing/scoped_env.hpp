// Test support: an environment variable set or unset for one scope.
#pragma once
#include <optional>
#include <string>

namespace common::testing {

/// Sets or unsets one environment variable for a scope; at its end the
/// variable has its old value again, or is absent again when it was absent.
class ScopedEnv {
 public:
  /// Sets `name` to `value`, or unsets it when `value` is empty (nullopt).
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  /// Changes the value within the scope; the old value is still the one restored.
  void Set(const std::optional<std::string>& value);

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace common::testing
