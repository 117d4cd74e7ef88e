/*
 * Builds the Basic credentials value; the user must hold no colon, since servers split at the
 * first one.
 */
#include "common/rest/basic_auth.hpp"

#include "common/base64.hpp"

namespace common::rest {

std::string BasicAuthorization(std::string_view user, std::string_view password) {
  std::string credentials(user);
  credentials += ':';
  credentials += password;
  return "Basic " + Base64Encode(credentials);
}

}  // namespace common::rest
