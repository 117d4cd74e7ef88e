// The stored tokens are read for their claims (e-mail, account, user, expiry)
// without any check; a token of any bytes must give claims or the empty
// record, and an expiry or none.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/base64.hpp"
#include "config/token_expiry.hpp"
#include "config/token_info.hpp"

namespace {

// Unpadded standard Base64, the way tokens carry their segments.
std::string Segment(std::string_view bytes) {
  std::string out = common::Base64Encode(bytes);
  out.erase(out.find_last_not_of('=') + 1);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The bytes as the stored token itself...
  (void)config::NewIAMTokenInfo(bytes);
  (void)config::NewUAATokenInfo(bytes);
  (void)config::TokenExpiry(bytes);
  // ...and as the claims of a well-formed token, which reaches the JSON decoding.
  const std::string token = "bearer eyJhbGciOiJSUzI1NiJ9." + Segment(bytes) + ".c2ln";
  (void)config::NewIAMTokenInfo(token);
  (void)config::NewUAATokenInfo(token);
  (void)config::TokenExpiry(token);
  return 0;
}
