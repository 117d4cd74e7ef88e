/*
 * Runs the repository against a local test server and checks both the form it sends and what it
 * makes of the answer. In the tests that use the server, an answer is queued with Expect, the
 * repository is called, and Next then yields the request that arrived. Successful calls are
 * compared with fixed tokens, failures by error kind and text. The last test needs no server
 * answer, since its connection is refused.
 */
#include "auth/iam_auth_repository.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "auth/errors.hpp"
#include "auth/test_support.hpp"
#include "common/testing/scoped_env.hpp"

namespace auth {
namespace {

using common::rest::testing::Answer;

// Holds both token pairs with different values, so a method that picks the wrong pair fails the
// comparison. The extra expires_in member shows that unlisted members do not disturb decoding.
const char kBothTokens[] =
    R"({"access_token":"iam.a","refresh_token":"iam.r","uaa_token":"uaa.a",)"
    R"("uaa_refresh_token":"uaa.r","token_type":"Bearer","expires_in":3600})";
const Token kIAM{"iam.a", "iam.r", "Bearer"};
const Token kUAA{"uaa.a", "uaa.r", "Bearer"};
// The space and the slash make form escaping visible: they must arrive as "bss+1" and "ims%2F2".
const config::AccountsInfo kAccounts{"bss 1", "ims/2"};

class IAMAuthRepositoryTest : public TokenServiceTest {
 protected:
  std::unique_ptr<IAMAuthRepository> Repository() {
    return NewIAMAuthRepository({server_->URL("/identity/token")}, common::rest::NewClient());
  }
};

TEST_F(IAMAuthRepositoryTest, EachOperationSendsItsForm) {
  using Call = std::function<Token(IAMAuthRepository&)>;
  // Unwraps a result inside the table. EXPECT does not stop the test, so a failed call is reported
  // here and its empty token then also fails the comparison below.
  auto token = [](common::Result<Token> r) {
    EXPECT_FALSE(r.Err) << r.Err.Message();
    return r.Value;
  };
  struct Case {
    const char* name;
    Call call;
    std::string body;
    Token want;
  };
  // The expected bodies list the fields by name in alphabetical order, not in the order GetToken
  // sets them. Reserved characters in values are escaped, so the password "p&w=" becomes
  // "p%26w%3D" and cannot split the form.
  const Case cases[] = {
      {"AuthenticateAPIKey", [&](auto& repo) { return token(repo.AuthenticateAPIKey("key 1")); },
       "apikey=key+1&grant_type=urn%3Akestrix%3Aparams%3Aoauth%3Agrant-type%3Aapikey"
       "&response_type=cloud_iam",
       kIAM},
      {"AuthenticatePassword",
       [&](auto& repo) { return token(repo.AuthenticatePassword("u@x.org", "p&w=")); },
       "grant_type=password&password=p%26w%3D&response_type=cloud_iam&username=u%40x.org", kIAM},
      {"AuthenticateSSO", [&](auto& repo) { return token(repo.AuthenticateSSO("0815")); },
       "grant_type=urn%3Akestrix%3Aparams%3Aoauth%3Agrant-type%3Apasscode&passcode=0815"
       "&response_type=cloud_iam",
       kIAM},
      {"GetUAAToken", [&](auto& repo) { return token(repo.GetUAAToken("iam.a")); },
       "access_token=iam.a&grant_type=urn%3Akestrix%3Aparams%3Aoauth%3Agrant-type%3Aderive"
       "&response_type=uaa&uaa_client_id=cf&uaa_client_secret=",
       kUAA},
      {"RefreshToken", [&](auto& repo) { return token(repo.RefreshToken("old.r")); },
       "grant_type=refresh_token&refresh_token=old.r&response_type=cloud_iam", kIAM},
      {"RefreshTokenToLinkAccounts",
       [&](auto& repo) { return token(repo.RefreshTokenToLinkAccounts("old.r", kAccounts)); },
       "bss_account=bss+1&grant_type=refresh_token&ims_account=ims%2F2&refresh_token=old.r"
       "&response_type=cloud_iam",
       kIAM},
  };
  auto repo = Repository();
  for (const auto& c : cases) {
    // The answer must be queued before the call, which blocks until it has a result.
    server_->Expect({200, {{"Content-Type", "application/json"}}, kBothTokens});
    EXPECT_EQ(c.call(*repo), c.want) << c.name;
    // The expected header belongs to the default client settings, so this check fails if the
    // environment sets another client ID or secret.
    ExpectTokenForm(server_->Next(), "/identity/token", "Basic bmI6bmI=", c.body, c.name);
  }
}

TEST_F(IAMAuthRepositoryTest, OneAnswerCarriesBothTokens) {
  server_->Expect({200, {}, kBothTokens});
  auto r = Repository()->RefreshTokenToLinkAccountsAndGetUAAToken("old.r", kAccounts);
  ASSERT_FALSE(r.Err) << r.Err.Message();
  EXPECT_EQ(r.Value.IAMToken, kIAM);
  EXPECT_EQ(r.Value.UAAToken, kUAA);
  // One request carries the account fields, both response types and the UAA client fields; the
  // comma between the types is escaped as %2C.
  EXPECT_EQ(server_->Next().Body,
            "bss_account=bss+1&grant_type=refresh_token&ims_account=ims%2F2&refresh_token=old.r"
            "&response_type=cloud_iam%2Cuaa&uaa_client_id=cf&uaa_client_secret=");
}

TEST_F(IAMAuthRepositoryTest, ClientCredentialsComeFromSettings) {
  {
    // The ID and the secret differ, so swapping them would change the header. The variables need
    // to last only until the call returns, because the header is built during it.
    common::testing::ScopedEnv id("NIMBRA_IAM_CLIENT_ID", "ab");
    common::testing::ScopedEnv secret("NIMBRA_IAM_CLIENT_SECRET", "cd");
    server_->Expect({200, {}, kBothTokens});
    Repository()->RefreshToken("r");
  }
  EXPECT_EQ(server_->Next().Header("Authorization"), "Basic YWI6Y2Q=");
}

// With no type to put in front, the token's text must be the access token alone, without a leading
// space.
TEST_F(IAMAuthRepositoryTest, EmptyTokenTypeGivesTheBareAccessToken) {
  server_->Expect({200, {}, R"({"access_token":"a.b.c","refresh_token":"r","token_type":""})"});
  auto r = Repository()->RefreshToken("r");
  server_->Next();
  ASSERT_FALSE(r.Err);
  EXPECT_EQ(r.Value.Text(), "a.b.c");
}

TEST_F(IAMAuthRepositoryTest, ErrorMapping) {
  struct Case {
    const char* name;
    Answer answer;
    Kind kind;
    std::string text;
  };
  // An answer is mapped to a service error only if its body decodes and has a code. A body that is
  // not JSON, lacks the code or gives it as the number 7 leaves the REST client's error unchanged.
  // The last three cases have status 200 but an unusable body, which must still count as a
  // failure.
  const Case cases[] = {
      {"invalid token, empty details",
       {400, {}, R"({"errorCode":"NBNIM0407E","errorMessage":"Token expired","errorDetails":""})"},
       kInvalidToken,
       "Invalid token: Token expired"},
      {"invalid token, details preferred",
       {401, {}, R"({"errorCode":"NBNIM0407E","errorMessage":"m","errorDetails":"d"})"},
       kInvalidToken,
       "Invalid token: d"},
      {"other code",
       {500, {}, R"({"errorCode":"NBNIM0999E","errorMessage":"boom"})"},
       kServer,
       "Remote server error. Status code: 500, error code: NBNIM0999E, message: boom"},
      {"not JSON",
       {502, {}, "<html>Bad Gateway</html>"},
       kErrorResponse,
       "Error response from server. Status code: 502; message: <html>Bad Gateway</html>"},
      {"no code",
       {400, {}, R"({"errorMessage":"no code"})"},
       kErrorResponse,
       R"(Error response from server. Status code: 400; message: {"errorMessage":"no code"})"},
      {"code of the wrong type",
       {400, {}, R"({"errorCode":7})"},
       kErrorResponse,
       R"(Error response from server. Status code: 400; message: {"errorCode":7})"},
      {"empty success body", {200, {}, ""}, kOther, "empty response body"},
      {"success body not JSON", {200, {}, "token?"}, kOther, ""},
      {"token member of the wrong type", {200, {}, R"({"access_token":1})"}, kOther, ""},
  };
  auto repo = Repository();
  for (const auto& c : cases) {
    server_->Expect(c.answer);
    auto r = repo->RefreshToken("r");
    server_->Next();
    ExpectFailure(r, c.kind, c.text, c.name);
  }
}

TEST_F(IAMAuthRepositoryTest, TransportFailureIsPassedOn) {
  // Nothing listens on this port, so no HTTP answer exists and SendRequest has no ErrorResponse to
  // map.
  const std::string url =
      "http://127.0.0.1:" + std::to_string(common::rest::testing::ClosedPort()) + "/identity/token";
  auto r = NewIAMAuthRepository({url}, common::rest::NewClient())
               ->RefreshTokenToLinkAccountsAndGetUAAToken("r", kAccounts);
  ASSERT_TRUE(r.Err);
  // rfind with position 0 tests for a prefix; the text after it comes from the failed connection
  // and is not pinned down.
  EXPECT_EQ(r.Err.Message().rfind("Post \"" + url + "\": ", 0), 0u) << r.Err.Message();
  // Both tokens must be empty on failure, even in the call that returns a pair.
  EXPECT_EQ(r.Value.IAMToken, Token{});
  EXPECT_EQ(r.Value.UAAToken, Token{});
}

}  // namespace
}  // namespace auth
