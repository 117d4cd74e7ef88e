// A value of a plug-in's settings: any JSON value, with the kind names of its
// type errors.
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace plugin {

/// A value of the plug-in configuration store: any JSON value. Numbers read
/// from the file are 64-bit floats; a value stored with Set keeps its kind.
using ConfigValue = nlohmann::ordered_json;

/// The name of a value's kind as the invalid-type error shows it ("bool",
/// "float64", "string", "[]interface {}", "map[string]interface {}"; "int64"
/// and "uint64" for integers a caller stored).
std::string KindName(const ConfigValue& value);

/// The value as text: a text itself, a boolean "true"/"false", a number in
/// its shortest decimal form without exponent. Nothing for other kinds.
std::optional<std::string> ConvertToString(const ConfigValue& value);

/// The value as a boolean: a boolean itself, or one of the texts "1", "t",
/// "T", "TRUE", "true", "True" and "0", "f", "F", "FALSE", "false", "False".
std::optional<bool> ConvertToBool(const ConfigValue& value);

/// The value as a 64-bit integer: a number truncated toward zero (when it
/// fits), or a text holding a signed integer, "0x"/"0X" hexadecimal, a
/// leading "0" octal, otherwise decimal, within the 64-bit range.
std::optional<int64_t> ConvertToInt(const ConfigValue& value);

/// The value as a 64-bit float: a number itself, or a text holding a decimal
/// number with optional sign and exponent, or inf, infinity or nan in any
/// letter case, within the 64-bit range.
std::optional<double> ConvertToFloat(const ConfigValue& value);

}  // namespace plugin
