#include "plugin/plugin_context.hpp"

namespace plugin {

// The token service client is not part of the build yet; until it is, a
// refresh reports that it cannot be done and leaves the stored tokens alone.
common::Result<std::string> pluginContext::RefreshIAMToken() {
  return {"", common::Error("IAM token refresh is not available")};
}

common::Result<std::string> cfConfigWrapper::RefreshUAAToken() {
  return {"", common::Error("UAA token refresh is not available")};
}

}  // namespace plugin
