#pragma once
#include <string>
#include <string_view>

#include "common/json_fields.hpp"
#include "config/data_interface.hpp"

namespace config {

/// A configuration file's content as a generic JSON object, keys the record
/// does not know included. Token updates are saved from it so that such keys
/// survive them.
class RawData : public config::DataInterface {
 public:
  /// The object; never anything but an object.
  common::Json value = common::Json::object();

  /// Pretty-printed with the keys of every object sorted.
  common::Result<std::string> Marshal() override;
  /// Replaces the content with the decoded object.
  common::Error Unmarshal(std::string_view bytes) override;
  /// Replaces the content with `doc`, which must be an object or null (empty).
  common::Error Take(common::Json doc);
};

}  // namespace config
