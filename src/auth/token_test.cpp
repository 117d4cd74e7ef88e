/*
 * Checks the token's stored form, the text and typed detail of the two token service errors, and
 * the IAM client settings read from the environment. The error test loads the message catalogue
 * first, because it compares whole texts.
 */
#include "auth/token.hpp"

#include <gtest/gtest.h>

#include "auth/errors.hpp"
#include "auth/iam_client_settings.hpp"
#include "common/testing/scoped_env.hpp"
#include "i18n/i18n.hpp"

namespace auth {
namespace {

TEST(Token, TextIsTypeBlankAccessToken) {
  struct Case {
    Token token;
    const char* want;
  };
  // In the last case the joined text is a tab, "Bearer", two blanks, "tok", a blank and a newline.
  // Trimming touches the ends alone, so both inner blanks stay.
  const Case cases[] = {
      {{"abc.def", "r", "Bearer"}, "Bearer abc.def"},
      {{"abc.def", "r", ""}, "abc.def"},
      {{"", "r", "bearer"}, "bearer"},
      {{"", "", ""}, ""},
      {{" tok \n", "", "\tBearer"}, "Bearer  tok"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.token.Text(), c.want) << c.want;
}

TEST(TokenErrors, TextsAndDetails) {
  i18n::Init();
  auto invalid = NewInvalidTokenError("expired");
  EXPECT_EQ(invalid.Message(), "Invalid token: expired");
  ASSERT_NE(invalid.As<InvalidTokenError>(), nullptr);
  EXPECT_EQ(invalid.As<InvalidTokenError>()->Description, "expired");
  EXPECT_EQ(invalid.As<ServerError>(), nullptr);

  auto server = NewServerError(503, "NBNIM0001E", "try later");
  EXPECT_EQ(server.Message(),
            "Remote server error. Status code: 503, error code: NBNIM0001E, message: try later");
  const auto* detail = server.As<ServerError>();
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->StatusCode, 503);
  EXPECT_EQ(detail->ErrorCode, "NBNIM0001E");
  EXPECT_EQ(detail->Description, "try later");
}

TEST(IAMClientSettings, DefaultsAndOverrides) {
  common::testing::ScopedEnv id("NIMBRA_IAM_CLIENT_ID", std::nullopt);
  // One variable starts without a value and the other with an empty one; both must lead to the
  // default.
  common::testing::ScopedEnv secret("NIMBRA_IAM_CLIENT_SECRET", "");
  EXPECT_EQ(IAMClientID(), "nb");
  EXPECT_EQ(IAMClientSecret(), "nb");
  id.Set("ab");
  secret.Set("cd");
  EXPECT_EQ(IAMClientID(), "ab");
  EXPECT_EQ(IAMClientSecret(), "cd");
}

}  // namespace
}  // namespace auth
