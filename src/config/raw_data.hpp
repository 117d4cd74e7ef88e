// A configuration file's content as a generic JSON object, keys the record does
// not know included.
#pragma once
#include <string>
#include <string_view>

#include "common/json_fields.hpp"
#include "config/data_interface.hpp"

namespace config {

/// A configuration file's content as a generic JSON object, keys the record
/// does not know included: pretty-printed with the keys of every object
/// sorted. Token updates are saved from it so that such keys survive them;
/// the plug-in store keeps its whole content in one.
class RawData : public config::DataInterface {
 public:
  /// Rewrites one member value as it is read (e.g. numbers to floats).
  using ValueFilter = void (*)(common::Json& value);

  /// An empty object whose type error names "a value of type object".
  RawData() = default;
  /// An empty object whose type error names `target`, and whose member
  /// values pass through `filter` when read.
  RawData(const char* target, ValueFilter filter) : target_(target), filter_(filter) {}

  /// The object; never anything but an object.
  common::Json Value = common::Json::object();

  /// Pretty-printed with the keys of every object sorted; fails on a number
  /// that is not finite.
  common::Result<std::string> Marshal() override;
  /// Replaces the content with the decoded object.
  common::Error Unmarshal(std::string_view bytes) override;
  /// Replaces the content with `doc`, which must be an object or null (empty).
  common::Error Take(common::Json doc);

 private:
  const char* target_ = "a value of type object";
  ValueFilter filter_ = nullptr;
};

}  // namespace config
