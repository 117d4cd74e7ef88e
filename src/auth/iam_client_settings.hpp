// The IAM client the host CLI signs in as, and the variables that change it.
#pragma once
#include <string>

namespace auth {

/// The host CLI's IAM client identifier: `NIMBRA_IAM_CLIENT_ID` when set and
/// not empty, else the default.
std::string IAMClientID();

/// The IAM client secret: `NIMBRA_IAM_CLIENT_SECRET` when set and not empty,
/// else the default.
std::string IAMClientSecret();

}  // namespace auth
