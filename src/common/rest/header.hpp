// HTTP header fields and their canonical names.
#pragma once
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"

namespace common::rest {

/// `key` in canonical header form: in each dash-separated word the first
/// letter upper case, the other letters lower case ("content-TYPE" ->
/// "Content-Type").
std::string CanonicalHeaderKey(std::string_view key);

/// HTTP header fields: canonical name to its values in the order given.
class Header {
 public:
  using Map = std::map<std::string, std::vector<std::string>>;

  /// Appends `value` to the values of `key`.
  void Add(std::string_view key, std::string value);
  /// Replaces the values of `key` with `value` alone.
  void Set(std::string_view key, std::string value);
  /// The first value of `key`, or the empty text when there is none.
  std::string Get(std::string_view key) const;
  /// All values of `key` (empty when there are none).
  std::vector<std::string> Values(std::string_view key) const;

  /// True when no field is set.
  bool empty() const { return fields_.empty(); }
  /// The fields in ascending name order.
  Map::const_iterator begin() const { return fields_.begin(); }
  /// The end of the fields.
  Map::const_iterator end() const { return fields_.end(); }
  /// Same names with the same values in the same order.
  bool operator==(const Header&) const = default;

 private:
  Map fields_;
};

/// Refuses a field name or value that would break the request's framing, in
/// the words of the platform's own client: a line break in a value would let
/// it add header lines of its own.
common::Error CheckHeaderFields(const Header& header);

}  // namespace common::rest
