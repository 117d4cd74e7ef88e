// The stored tokens are read for their claims (e-mail, account, user, expiry)
// without any check; a token of any bytes must give claims or the empty
// record, and an expiry or none.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/token_expiry.hpp"
#include "config/token_info.hpp"

namespace {

// Unpadded standard Base64, the way tokens carry their segments.
std::string Segment(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
    uint32_t group = 0;
    for (size_t k = 0; k < 3; ++k) {
      group = group << 8 | (k < n ? static_cast<uint8_t>(bytes[i + k]) : 0u);
    }
    for (size_t k = 0; k <= n; ++k) out += kAlphabet[(group >> (18 - 6 * k)) & 0x3F];
  }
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
