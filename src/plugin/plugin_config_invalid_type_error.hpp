// The error of a typed getter of a plug-in's settings when the stored value has
// another type.
#pragma once
#include <string>

#include "common/error.hpp"
#include "plugin/config_value.hpp"

namespace plugin {

/// Why a typed getter of the plug-in configuration store failed: the stored
/// value has a kind the getter cannot convert. Carried as the detail of a
/// common::Error (`err.As<PluginConfigInvalidTypeError>()`).
struct PluginConfigInvalidTypeError {
  /// The key that was read.
  std::string Key;
  /// The getter's type name ("bool", "int", "[]string", ...).
  std::string ExpectedType;
  /// The stored value.
  ConfigValue Value;

  /// "plugin config: invalid type of value for key '<Key>', expected type
  /// <ExpectedType>, but got <kind of Value>".
  std::string Error() const;

  /// This error as a common::Error carrying it.
  common::Error AsError() const;
};

}  // namespace plugin
