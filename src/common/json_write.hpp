// Writing JSON as the host writes it: key order, indent, string escapes and
// number literals.
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace common {

/// How object keys are ordered in the output.
enum class KeyOrder {
  kAsStored,  ///< the order of the ordered_json object (a record's declared order)
  kSorted,    ///< ascending by bytes, at every level
};

struct Options {
  /// Two-space indent, one member per line, no line break after the document.
  bool Pretty = false;
  common::KeyOrder KeyOrder = common::KeyOrder::kAsStored;
};

/// A number kept exactly as a file wrote it, where a float cannot hold it as
/// the host reads it ("1e400", "-0"): a binary value of this subtype whose
/// bytes are the literal. The writer puts the literal back as it was.
inline constexpr std::uint64_t kNumberLiteralSubtype = 0x6e;

/// The value standing for the number literal `text`.
nlohmann::ordered_json NumberLiteral(std::string_view text);

/// The literal of a value made by NumberLiteral; empty for any other value.
std::string_view AsNumberLiteral(const nlohmann::ordered_json& value);

/// Serialises `value` the way the host CLI's own files and messages are written:
/// "<", ">" and "&" as \u003c \u003e \u0026, U+2028 and U+2029 escaped, \n \r \t
/// by name, other control characters as \u00xx, invalid UTF-8 as \ufffd,
/// everything else as itself. Numbers that are not finite cannot be written
/// and give an error.
common::Error Write(const nlohmann::ordered_json& value, const Options& options, std::string* out);

/// Convenience for values that cannot hold a non-finite number: the text, or
/// the empty string on failure.
std::string ToString(const nlohmann::ordered_json& value, const Options& options = {});

/// Appends `text` as a quoted JSON string with the escaping above.
void AppendString(std::string& out, std::string_view text);

/// Appends a float the way the host CLI writes numbers (decimal form from
/// 1e-6 up to 1e21, exponent form outside, shortest digits that read back).
void AppendFloat(std::string& out, double value);

}  // namespace common
