/*
 * Words a failed conversion from the key, the getter's type name and the stored value's kind, then
 * carries the record as error detail.
 */
#include "plugin/plugin_config_invalid_type_error.hpp"

#include "common/format.hpp"

namespace plugin {

std::string PluginConfigInvalidTypeError::Error() const {
  return common::Sprintf(
      "plugin config: invalid type of value for key '%s', expected type %s, but got %T",
      {Key, ExpectedType, common::FormatArg().Named(KindName(Value))});
}

common::Error PluginConfigInvalidTypeError::AsError() const {
  return common::Error::WithDetail(Error(), *this);
}

}  // namespace plugin
