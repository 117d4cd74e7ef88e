#include "common/base64.hpp"

#include <gtest/gtest.h>

namespace common {
namespace {

TEST(Base64, EncodesWithPadding) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {std::string("\0\xff\xfe", 3), "AP/+"},
      {"\xff\xfe", "//4="},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(Base64Encode(bytes), text) << text;
    const auto back = Base64Decode(text);
    EXPECT_FALSE(back.Err) << text;
    EXPECT_EQ(back.Value, bytes) << text;
  }
}

TEST(Base64, DecodeRefusesWhatIsNotStrictStandardBase64) {
  struct Case {
    const char* text;
    const char* want;
  };
  const Case cases[] = {
      {"Zg", "illegal base64 data at input byte 0"},        // padding is required
      {"Zm9vY", "illegal base64 data at input byte 4"},     // length not a multiple of four
      {"Zg==Zg==", "illegal base64 data at input byte 2"},  // padding before the end
      {"Z===", "illegal base64 data at input byte 1"},      // three pads
      {"====", "illegal base64 data at input byte 0"},
      {"Zg=a", "illegal base64 data at input byte 2"},    // "=" inside the last group
      {"A-_B", "illegal base64 data at input byte 1"},    // the URL-safe alphabet
      {"Zm9v\n", "illegal base64 data at input byte 4"},  // white space
      {"Zm 9", "illegal base64 data at input byte 2"},
  };
  for (const auto& c : cases) {
    const auto got = Base64Decode(c.text);
    EXPECT_EQ(got.Err.Message(), c.want) << c.text;
    EXPECT_EQ(got.Value, "") << c.text;
  }
}

TEST(Base64, DecodeIgnoresBitsPastTheLastByte) {
  // "Zh==" and "Zm9=" carry bits that a canonical encoder leaves zero.
  EXPECT_EQ(Base64Decode("Zh==").Value, "f");
  EXPECT_EQ(Base64Decode("Zm9=").Value, "fo");
  EXPECT_FALSE(Base64Decode("Zh==").Err);
}

}  // namespace
}  // namespace common
