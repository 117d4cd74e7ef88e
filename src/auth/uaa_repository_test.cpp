/*
 * Runs the UAA repository against the suite's recording server. Each test queues an answer with
 * Expect, makes one call and takes the recorded request with Next, so that requests and answers
 * stay paired. The tests cover the form that each token operation sends, the separate request that
 * ends an IAM connection, and the mapping of failed answers to error types and texts.
 */
#include "auth/uaa_repository.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "auth/errors.hpp"
#include "auth/test_support.hpp"

namespace auth {
namespace {

using common::rest::testing::Answer;

// The fields of this answer match kToken, whose initializer follows the member order of Token:
// access token, refresh token, type.
const char kAnswer[] = R"({"access_token":"uaa.a","token_type":"bearer","refresh_token":"uaa.r"})";
const Token kToken{"uaa.a", "uaa.r", "bearer"};

class UAARepositoryTest : public TokenServiceTest {
 protected:
  // The base URL carries the path "/uaa", so the expected targets also prove that the endpoint's
  // own path is kept in front of "/oauth/token".
  std::unique_ptr<UAARepository> Repository() {
    return NewUAARepository({server_->URL("/uaa")}, common::rest::NewClient());
  }
};

TEST_F(UAARepositoryTest, EachOperationSendsItsForm) {
  using Call = std::function<common::Result<Token>(UAARepository&)>;
  struct Case {
    const char* name;
    Call call;
    std::string body;
  };
  // The bodies list their fields sorted by name, although the repository adds the scope first. The
  // inputs "k&1" and "p w" hold characters that a form must escape: they arrive as "k%261" and
  // "p+w".
  const Case cases[] = {
      {"AuthenticateAPIKey", [](auto& repo) { return repo.AuthenticateAPIKey("k&1"); },
       "grant_type=password&password=k%261&scope=&username=apikey"},
      {"AuthenticatePassword", [](auto& repo) { return repo.AuthenticatePassword("u", "p w"); },
       "grant_type=password&password=p+w&scope=&username=u"},
      {"AuthenticatePasswordAndConnectIAM",
       [](auto& repo) { return repo.AuthenticatePasswordAndConnectIAM("u", "p", "iam.a"); },
       "connect_to_iam_token=iam.a&grant_type=password&password=p&scope=&username=u"},
      {"AuthenticateSSO", [](auto& repo) { return repo.AuthenticateSSO("0815"); },
       "grant_type=password&passcode=0815&scope="},
      {"AuthenticateSSOAndConnectIAM",
       [](auto& repo) { return repo.AuthenticateSSOAndConnectIAM("0815", "iam.a"); },
       "connect_to_iam_token=iam.a&grant_type=password&passcode=0815&scope="},
      {"AuthenticateWithIAMToken",
       [](auto& repo) { return repo.AuthenticateWithIAMToken("iam.a"); },
       "grant_type=iam_token&iam_token=iam.a&scope="},
      {"RefreshToken", [](auto& repo) { return repo.RefreshToken("old.r"); },
       "grant_type=refresh_token&refresh_token=old.r&scope="},
  };
  // One repository serves all the cases, so a call must leave nothing behind that shows up in the
  // next form.
  auto repo = Repository();
  for (const auto& c : cases) {
    server_->Expect({200, {}, kAnswer});
    auto r = c.call(*repo);
    EXPECT_FALSE(r.Err) << c.name << ": " << r.Err.Message();
    EXPECT_EQ(r.Value, kToken) << c.name;
    // "Y2Y6" is the Base64 form of "cf:", the client name with an empty secret.
    ExpectTokenForm(server_->Next(), "/uaa/oauth/token", "Basic Y2Y6", c.body, c.name);
  }
}

TEST_F(UAARepositoryTest, DisconnectIAM) {
  // A success needs no readable body here, since the operation returns no token.
  server_->Expect({200, {}, "not even JSON"});
  EXPECT_FALSE(Repository()->DisconnectIAM("bearer uaa.a"));
  auto got = server_->Next();
  EXPECT_EQ(got.Method, "POST");
  EXPECT_EQ(got.Target, "/uaa/oauth/token/disconnect");
  EXPECT_EQ(got.Header("Authorization"), "bearer uaa.a");
  // No field is set on this request, so it is not sent as a form, and its body is empty with a
  // length of zero.
  EXPECT_EQ(got.Header("Content-Type"), "application/json");
  EXPECT_EQ(got.Header("Content-Length"), "0");
  EXPECT_EQ(got.Body, "");

  server_->Expect({401, {}, R"({"error":"invalid-token","error_description":"gone"})"});
  auto err = Repository()->DisconnectIAM("bearer uaa.a");
  // The recorded request is taken off although nothing in it is checked, which keeps the server's
  // record in step with the calls.
  server_->Next();
  EXPECT_NE(err.As<InvalidTokenError>(), nullptr);
  EXPECT_EQ(err.Message(), "Invalid token: gone");
}

TEST_F(UAARepositoryTest, ErrorMapping) {
  struct Case {
    const char* name;
    Answer answer;
    Kind kind;
    std::string text;
  };
  // The error type depends on the body as well as the status. A code in the JSON gives one of the
  // token service's errors, while a body that is not JSON, is empty or has an empty code leaves
  // the REST client's ErrorResponse with the raw text. An empty body with status 200 fails too,
  // because a token was expected, and matches none of the three types.
  const Case cases[] = {
      {"invalid token",
       {401, {}, R"({"error":"invalid-token","error_description":"expired"})"},
       kInvalidToken,
       "Invalid token: expired"},
      {"other code",
       {400, {}, R"({"error":"invalid_grant","error_description":"Bad credentials"})"},
       kServer,
       "Remote server error. Status code: 400, error code: invalid_grant, message: Bad "
       "credentials"},
      {"not JSON",
       {500, {}, "oops"},
       kErrorResponse,
       "Error response from server. Status code: 500; message: oops"},
      {"empty code",
       {400, {}, R"({"error":"","error_description":"x"})"},
       kErrorResponse,
       R"(Error response from server. Status code: 400; message: {"error":"","error_description":"x"})"},
      {"empty error body",
       {403, {}, ""},
       kErrorResponse,
       "Error response from server. Status code: 403; message: "},
      {"empty success body", {200, {}, ""}, kOther, "empty response body"},
  };
  auto repo = Repository();
  for (const auto& c : cases) {
    server_->Expect(c.answer);
    auto r = repo->RefreshToken("r");
    server_->Next();
    // This also checks that the token is empty and that the error matches no other type than the
    // expected one.
    ExpectFailure(r, c.kind, c.text, c.name);
  }
}

}  // namespace
}  // namespace auth
