/*
 * Checks which claims are read from a token's second segment and that an unreadable token gives an
 * empty record. Token builds well-formed input, while the cases for broken or padded input
 * assemble their segments by hand.
 */
#include "config/token_info.hpp"

#include <gtest/gtest.h>

#include "config/store_test_support.hpp"

namespace config {
namespace {

using config::testing::Base64;

// Segments carry no padding, so the reader has to restore it. The header and signature are fixed
// because the reader does not look at them.
std::string Token(std::string_view payload) {
  return "bearer " + Base64(R"({"alg":"RS256"})") + "." + Base64(payload) + ".c2ln";
}

TEST(TokenInfo, ReadsTheIAMClaims) {
  const auto info = NewIAMTokenInfo(
      Token(R"({"iam_id":"IBMid-1","email":"a@b.c","account":{"bss":"acc","ims":"77"},)"
            R"("sub":"s","sub_type":"user","exp":1,"other":{"x":[1]}})"));
  EXPECT_EQ(info.IAMID, "IBMid-1");
  EXPECT_EQ(info.UserEmail, "a@b.c");
  EXPECT_EQ(info.Accounts.AccountID, "acc");
  EXPECT_EQ(info.Accounts.IMSAccountID, "77");
  EXPECT_EQ(info.Subject, "s");
  EXPECT_EQ(info.SubjectType, "user");
}

TEST(TokenInfo, ReadsTheUAAClaims) {
  const auto info =
      NewUAATokenInfo(Token(R"({"user_name":"u","EMAIL":"e@x","user_id":"g","iam_id":"i"})"));
  EXPECT_EQ(info.Username, "u");
  EXPECT_EQ(info.Email, "e@x");  // keys match without regard to case
  EXPECT_EQ(info.UserGUID, "g");
}

TEST(TokenInfo, PaddingIsCompletedWhereTheLengthAllows) {
  // Payload lengths that leave remainders 2 and 3, one already padded, one
  // whose Base64 uses "/".
  for (const std::string email : {"a", "ab", "abc", "???"}) {
    // With "a" the payload is 13 bytes, or 18 characters of Base64, remainder 2. "ab" gives 19,
    // remainder 3, and "abc" gives 20, which needs no padding.
    const std::string payload = R"({"email":")" + email + R"("})";
    EXPECT_EQ(NewIAMTokenInfo(Token(payload)).UserEmail, email);
  }
  // 18 characters plus "==" make 20, so the reader must not add any more.
  const std::string padded = Base64(R"({"email":"a"})") + "==";
  EXPECT_EQ(NewIAMTokenInfo("h." + padded + ".s").UserEmail, "a");
}

TEST(TokenInfo, UnreadableTokensGiveTheEmptyRecord) {
  const std::string good = Base64(R"({"email":"a@b","iam_id":"i"})");
  const std::string slash = Base64(R"({"email":"???"})");
  ASSERT_NE(slash.find('/'), std::string::npos);
  // Unlike TokenExpiry, these readers accept only the standard alphabet, so one swapped character
  // makes the whole segment unreadable.
  std::string url_safe = slash;
  url_safe[url_safe.find('/')] = '_';
  std::string dash = slash;
  dash[dash.find('/')] = '-';
  struct Case {
    std::string name;
    std::string token;
  };
  const Case cases[] = {
      {"empty", ""},
      {"no dots", "bearer abc"},
      {"two segments", "h." + good},
      {"remainder one", "h." + good.substr(0, 17) + ".s"},  // 17 % 4 == 1
      {"underscore", "h." + url_safe + ".s"},
      {"dash", "h." + dash + ".s"},
      {"padding inside", "h.ab==" + good + ".s"},
      {"not JSON", "h." + Base64("not json") + ".s"},
      {"not an object", "h." + Base64("[1]") + ".s"},
      {"account is text", "h." + Base64(R"({"email":"a","iam_id":"i","account":"x"})") + ".s"},
      {"email is a number", "h." + Base64(R"({"iam_id":"i","email":1})") + ".s"},
      {"empty payload", "h..s"},
  };
  for (const auto& c : cases) {
    // A record is all or nothing: when `email` is a number, the valid `iam_id` beside it is
    // dropped as well.
    const auto info = NewIAMTokenInfo(c.token);
    EXPECT_EQ(info.IAMID, "") << c.name;
    EXPECT_EQ(info.UserEmail, "") << c.name;
    // A UAA token has no `account` claim to trip over.
    if (c.name != "account is text") {
      EXPECT_EQ(NewUAATokenInfo(c.token).Email, "") << c.name;
    }
  }
}

TEST(TokenInfo, OnlyTheSecondSegmentCounts) {
  const std::string payload = Base64(R"({"email":"second"})");
  const std::string other = Base64(R"({"email":"other"})");
  EXPECT_EQ(
      NewIAMTokenInfo(other + "." + payload + "." + other + "." + other + "." + other).UserEmail,
      "second");
  // Text before the first dot is skipped whatever it holds, blanks included.
  EXPECT_EQ(NewIAMTokenInfo("Bearer whatever at all." + payload + ".x").UserEmail, "second");
}

}  // namespace
}  // namespace config
