#include "config/raw_data.hpp"

namespace config {

common::Result<std::string> RawData::Marshal() {
  common::Result<std::string> out;
  out.Err = common::Write(Value, common::kPrettySorted, &out.Value);
  return out;
}

common::Error RawData::Unmarshal(std::string_view bytes) {
  auto parsed = common::Parse(bytes);
  if (parsed.Err) return parsed.Err;
  return Take(std::move(parsed.Value));
}

common::Error RawData::Take(common::Json doc) {
  // A file holding just null is read as an empty object, so that a later
  // update still has an object to write into.
  if (doc.is_null()) {
    Value = common::Json::object();
    return {};
  }
  if (!doc.is_object()) {
    return common::Error("json: cannot unmarshal " + std::string(doc.type_name()) + " into " +
                         target_);
  }
  if (filter_) {
    for (auto& member : doc.items()) filter_(member.value());
  }
  Value = std::move(doc);
  return {};
}

}  // namespace config
