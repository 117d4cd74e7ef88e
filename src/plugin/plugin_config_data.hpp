// The record of a plug-in's settings file.
#pragma once

#include "config/raw_data.hpp"

namespace plugin {

/// The values of the plug-in configuration store and their file form: one
/// JSON object, two-space indent, keys in ascending byte order at every
/// level. Every number is read as a 64-bit float but one beyond the float
/// range, which is kept as written. A null value counts as absent but is
/// kept and written.
class PluginConfigData : public config::RawData {
 public:
  PluginConfigData();
};

}  // namespace plugin
