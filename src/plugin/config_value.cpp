/*
 * Turns a JSON value into a string, boolean, 64-bit integer or double, or into nothing when the
 * value has no such form. Each conversion branches on the stored JSON type; texts bound for a
 * number go through ParseInteger or ParseFloat, which accept a text only as a whole, without
 * surrounding blanks. KindName supplies the type wording for error messages. The functions share
 * no state and can be called in any order.
 */
#include "plugin/config_value.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "common/format.hpp"
#include "common/json_write.hpp"

namespace plugin {
namespace {

bool EqualFoldAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// 99 lies above every base in use, so the caller's single test `d >= base` rejects letters and
// signs as well as digits too large for the base.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// Strips the sign, then the base prefix, then adds up digits: "-0x10" leaves "10" in base 16,
// which is 16, and returns -16.
std::optional<int64_t> ParseInteger(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  // The size checks keep a lone "0" as decimal zero. "0x" loses both characters and fails as
  // empty, and "08" becomes octal, where 8 is no digit.
  if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  } else if (s.size() > 1 && s[0] == '0') {
    base = 8;
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  // Accumulate the magnitude unsigned so that the most negative value fits.
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  uint64_t magnitude = 0;
  for (char c : s) {
    const int d = DigitValue(c);
    if (d >= base) return std::nullopt;
    // Tests magnitude * base + d <= limit without computing the product, which could wrap. For
    // "9223372036854775808" the last step compares 922337203685477580 with (9223372036854775807 -
    // 8) / 10 = 922337203685477579 and rejects it; a final 7 would pass.
    if (magnitude > (limit - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) {
      return std::nullopt;
    }
    magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
  }
  // Negating in unsigned arithmetic avoids signed overflow for 2^63, whose negative fits while its
  // positive does not.
  if (negative) return static_cast<int64_t>(0 - magnitude);
  return static_cast<int64_t>(magnitude);
}

// Checks the grammar by hand before std::from_chars converts, because from_chars takes no leading
// '+' and stops quietly at the first character it cannot use. The scan also yields the decimal
// magnitude needed to interpret a range error.
std::optional<double> ParseFloat(std::string_view s) {
  bool negative = false;
  std::string_view body = s;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (EqualFoldAscii(body, "inf") || EqualFoldAscii(body, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  }
  // Not-a-number takes no sign.
  if (EqualFoldAscii(s, "nan")) return std::numeric_limits<double>::quiet_NaN();

  // digits [. digits] | . digits, then an optional exponent.
  size_t i = 0;
  const size_t int_start = i;
  while (i < body.size() && IsDigit(body[i])) ++i;
  const std::string_view int_part = body.substr(int_start, i - int_start);
  std::string_view frac_part;
  if (i < body.size() && body[i] == '.') {
    const size_t frac_start = ++i;
    while (i < body.size() && IsDigit(body[i])) ++i;
    frac_part = body.substr(frac_start, i - frac_start);
  }
  // One side of the point may be empty, so "1." and ".5" pass while "." fails.
  if (int_part.empty() && frac_part.empty()) return std::nullopt;
  int64_t exponent = 0;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    int64_t sign = 1;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) {
      if (body[i] == '-') sign = -1;
      ++i;
    }
    const size_t exponent_start = i;
    for (; i < body.size() && IsDigit(body[i]); ++i) {
      // The cap keeps a long exponent from overflowing int64_t, while the loop still consumes all
      // its digits.
      exponent = std::min<int64_t>(exponent * 10 + (body[i] - '0'), 1000000000);
    }
    // An exponent mark needs at least one digit: "1e" and "1e+" fail.
    if (i == exponent_start) return std::nullopt;
    exponent *= sign;
  }
  if (i != body.size()) return std::nullopt;

  // Decimal exponent of the leading nonzero digit; tells overflow from underflow.
  std::optional<int64_t> magnitude;
  // "1234e2" gives 2 + 4 - 0 - 1 = 5, as in 1.234e5; "0.005" has two zeros before its first
  // nonzero fraction digit and gives 0 - 2 - 1 = -3.
  if (const size_t lead = int_part.find_first_not_of('0'); lead != std::string_view::npos) {
    magnitude = exponent + static_cast<int64_t>(int_part.size() - lead) - 1;
  } else if (const size_t first = frac_part.find_first_not_of('0');
             first != std::string_view::npos) {
    magnitude = exponent - static_cast<int64_t>(first) - 1;
  }
  // With no nonzero digit the exponent is irrelevant, so "0e999999999999" is zero. The sign is
  // kept.
  if (!magnitude) return negative ? -0.0 : 0.0;

  double value = 0;
  const auto r =
      std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
  // from_chars reports the same error for both directions: "1e400" has magnitude 400 and fails,
  // "1e-400" has -400 and becomes zero.
  if (r.ec == std::errc::result_out_of_range) {
    // Too small for a double reads as zero; too large is out of range.
    if (*magnitude > 0) return std::nullopt;
    value = 0;
  } else if (r.ec != std::errc() || r.ptr != body.data() + body.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

// Shortest decimal form without exponent that reads back to the same value:
// the shortest digits, laid out with zeros ("1e21" -> "1000000000000000000000").
}  // namespace

// The name follows how a number is stored, not its value: 1.0 is "float64", a stored int64_t 1 is
// "int64".
std::string KindName(const ConfigValue& value) {
  switch (value.type()) {
    case ConfigValue::value_t::boolean:
      return "bool";
    case ConfigValue::value_t::number_float:
      return "float64";
    case ConfigValue::value_t::number_integer:
      return "int64";
    case ConfigValue::value_t::number_unsigned:
      return "uint64";
    case ConfigValue::value_t::string:
      return "string";
    case ConfigValue::value_t::array:
      return "[]interface {}";
    case ConfigValue::value_t::object:
      return "map[string]interface {}";
    case ConfigValue::value_t::binary:
      // A number beyond the float range, kept as the file wrote it.
      if (!common::AsNumberLiteral(value).empty()) return "json.Number";
      return "[]uint8";
    case ConfigValue::value_t::null:
    case ConfigValue::value_t::discarded:
      break;
  }
  return "<nil>";
}

std::optional<std::string> ConvertToString(const ConfigValue& value) {
  switch (value.type()) {
    case ConfigValue::value_t::string:
      return value.get<std::string>();
    case ConfigValue::value_t::boolean:
      return value.get<bool>() ? "true" : "false";
    case ConfigValue::value_t::number_float:
      return common::ShortestFixed(value.get<double>());
    // Integers do not pass through double, which could not hold all digits of
    // 18446744073709551615.
    case ConfigValue::value_t::number_integer:
      return std::to_string(value.get<int64_t>());
    case ConfigValue::value_t::number_unsigned:
      return std::to_string(value.get<uint64_t>());
    default:
      return std::nullopt;
  }
}

// Numbers are refused, even 1.0 and 0.0, and texts must match a listed spelling exactly: "tRUE"
// gives nothing.
std::optional<bool> ConvertToBool(const ConfigValue& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (!value.is_string()) return std::nullopt;
  const std::string& s = value.get_ref<const std::string&>();
  if (s == "1" || s == "t" || s == "T" || s == "TRUE" || s == "true" || s == "True") return true;
  if (s == "0" || s == "f" || s == "F" || s == "FALSE" || s == "false" || s == "False") {
    return false;
  }
  return std::nullopt;
}

std::optional<int64_t> ConvertToInt(const ConfigValue& value) {
  switch (value.type()) {
    case ConfigValue::value_t::number_float: {
      // A number beyond the 64-bit range (or not a number) has no integer
      // value; it fails like a text out of range instead of wrapping.
      const double t = std::trunc(value.get<double>());
      // The upper bound is exclusive because 2^63 - 1 has no exact double. The negated form also
      // catches not-a-number, for which both comparisons are false; casting such values would be
      // undefined.
      if (!(t >= -0x1p63 && t < 0x1p63)) return std::nullopt;
      return static_cast<int64_t>(t);
    }
    case ConfigValue::value_t::number_integer:
      return value.get<int64_t>();
    case ConfigValue::value_t::number_unsigned: {
      const uint64_t u = value.get<uint64_t>();
      // A larger value would turn negative in the cast.
      if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
      return static_cast<int64_t>(u);
    }
    case ConfigValue::value_t::string:
      return ParseInteger(value.get_ref<const std::string&>());
    default:
      return std::nullopt;
  }
}

// Integers beyond 2^53 may be rounded to the nearest double. Infinity and not-a-number stored as
// floats pass unchanged.
std::optional<double> ConvertToFloat(const ConfigValue& value) {
  switch (value.type()) {
    case ConfigValue::value_t::number_float:
      return value.get<double>();
    case ConfigValue::value_t::number_integer:
      return static_cast<double>(value.get<int64_t>());
    case ConfigValue::value_t::number_unsigned:
      return static_cast<double>(value.get<uint64_t>());
    case ConfigValue::value_t::string:
      return ParseFloat(value.get_ref<const std::string&>());
    default:
      return std::nullopt;
  }
}

}  // namespace plugin
