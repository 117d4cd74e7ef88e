#include "config/token_expiry.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "config/store_test_support.hpp"

namespace config {
namespace {

// Payload segment in base64url, as signed tokens carry it.
std::string Base64Url(std::string_view bytes) {
  std::string text = config::testing::Base64(bytes);
  for (char& c : text) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return text;
}

TEST(TokenExpiry, ReadsTheExpClaimInEitherAlphabet) {
  // "?>?" encodes with both characters that differ between the alphabets.
  const std::string payload = R"({"x":"?>??>>","exp":1700000000})";
  ASSERT_NE(config::testing::Base64(payload), Base64Url(payload));
  const struct {
    const char* name;
    std::string token;
    std::optional<int64_t> want;
  } cases[] = {
      {"base64url", "Bearer h." + Base64Url(payload) + ".s", 1700000000},
      {"standard", "Bearer h." + config::testing::Base64(payload) + ".s", 1700000000},
      {"padded", "h." + config::testing::Base64(R"({"exp":55})") + "==.s", 55},
      {"bare JWT", "h." + Base64Url(R"({"exp":7})") + ".s", 7},
      {"fraction", "h." + Base64Url(R"({"exp":12.9})") + ".s", 12},
      {"huge", "h." + Base64Url(R"({"exp":1e300})") + ".s", std::numeric_limits<int64_t>::max()},
      {"no exp", "h." + Base64Url(R"({"iam_id":"x"})") + ".s", std::nullopt},
      {"exp not a number", "h." + Base64Url(R"({"exp":"1700000000"})") + ".s", std::nullopt},
      {"not JSON", "h." + Base64Url("exp") + ".s", std::nullopt},
      {"payload not Base64", "h.@@@@.s", std::nullopt},
      {"length leaves 1", "h.abcde.s", std::nullopt},
      {"two segments", "h." + Base64Url(R"({"exp":7})"), std::nullopt},
      {"opaque", "Bearer opaque-token", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TokenExpiry(c.token), c.want) << c.name;
  }
}

}  // namespace
}  // namespace config
