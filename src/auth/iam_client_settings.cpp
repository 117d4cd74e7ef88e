#include "auth/iam_client_settings.hpp"

#include "common/environment.hpp"

namespace auth {
namespace {

// The host CLI's registered IAM client. Installations registered under
// another client set the two variables instead of changing code.
constexpr char kDefaultClientID[] = "nb";
constexpr char kDefaultClientSecret[] = "nb";

std::string FromEnv(const char* name, const char* fallback) {
  std::string value = common::EnvValue(name);
  return value.empty() ? fallback : value;
}

}  // namespace

std::string IAMClientID() { return FromEnv("NIMBRA_IAM_CLIENT_ID", kDefaultClientID); }

std::string IAMClientSecret() { return FromEnv("NIMBRA_IAM_CLIENT_SECRET", kDefaultClientSecret); }

}  // namespace auth
