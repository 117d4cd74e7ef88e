// The callback that receives a store's load and save failures.
#pragma once
#include <functional>

#include "common/error.hpp"

namespace config {

/// Receives the load and save failures of a store. It runs while the store's
/// lock is held, so it must not call the store again.
using ErrorHandler = std::function<void(const common::Error&)>;

}  // namespace config
