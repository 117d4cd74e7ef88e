/*
 * Turns each way of logging in to UAA into a form POST. The public operations put their grant into
 * a parameter map, and GetToken adds the client's authorization and the scope, sends the form and
 * reads the JSON answer into a Token. DisconnectIAM goes its own way: it authorizes with the
 * caller's token and yields just an error. Both paths send through SendRequest with UAAError as
 * the layout of an error answer.
 */
#include "auth/uaa_repository.hpp"

#include <map>

#include "auth/send_request.hpp"
#include "common/rest/basic_auth.hpp"

namespace auth {
namespace {

// An error answer with this code becomes an InvalidTokenError; another code that is not empty
// becomes a ServerError with the status.
constexpr char kInvalidTokenCode[] = "invalid-token";
// The public Cloud Foundry command-line client: it has no secret.
constexpr char kClientID[] = "cf";

using Params = std::map<std::string, std::string>;

struct UAAError {
  std::string ErrorCode;
  std::string ErrorDescription;

  static constexpr auto Fields() {
    using common::Key;
    return std::tuple{Key("error", &UAAError::ErrorCode),
                      Key("error_description", &UAAError::ErrorDescription)};
  }
  const std::string& Code() const { return ErrorCode; }
  const std::string& Description() const { return ErrorDescription; }
};

Params PasswordTokenParams(const std::string& username, const std::string& password) {
  return {{"grant_type", "password"}, {"username", username}, {"password", password}};
}

Params SSOTokenParams(const std::string& passcode) {
  return {{"grant_type", "password"}, {"passcode", passcode}};
}

// An API key travels as the password of the fixed user name "apikey", so it needs no grant type of
// its own.
Params APIKeyTokenParams(const std::string& api_key) {
  return PasswordTokenParams("apikey", api_key);
}

Params IAMGrantTokenParams(const std::string& iam_access_token) {
  return {{"grant_type", "iam_token"}, {"iam_token", iam_access_token}};
}

class RestUAARepository : public UAARepository {
 public:
  RestUAARepository(UAAConfig config, common::rest::Client client)
      : config_(std::move(config)), client_(std::move(client)) {}

  common::Result<Token> AuthenticateAPIKey(const std::string& api_key) override {
    return GetToken(APIKeyTokenParams(api_key));
  }

  common::Result<Token> AuthenticatePassword(const std::string& username,
                                             const std::string& password) override {
    return GetToken(PasswordTokenParams(username, password));
  }

  common::Result<Token> AuthenticatePasswordAndConnectIAM(
      const std::string& username, const std::string& password,
      const std::string& iam_access_token) override {
    // The grant stays an ordinary password grant; the IAM token is one extra field beside it.
    Params params = PasswordTokenParams(username, password);
    params["connect_to_iam_token"] = iam_access_token;
    return GetToken(params);
  }

  common::Result<Token> AuthenticateSSO(const std::string& passcode) override {
    return GetToken(SSOTokenParams(passcode));
  }

  common::Result<Token> AuthenticateSSOAndConnectIAM(const std::string& passcode,
                                                     const std::string& iam_access_token) override {
    Params params = SSOTokenParams(passcode);
    params["connect_to_iam_token"] = iam_access_token;
    return GetToken(params);
  }

  common::Result<Token> AuthenticateWithIAMToken(const std::string& iam_access_token) override {
    return GetToken(IAMGrantTokenParams(iam_access_token));
  }

  common::Result<Token> RefreshToken(const std::string& refresh_token) override {
    return GetToken({{"grant_type", "refresh_token"}, {"refresh_token", refresh_token}});
  }

  common::Error DisconnectIAM(const std::string& uaa_token) override {
    auto r = common::rest::PostRequest(config_.UAAEndpoint + "/oauth/token/disconnect");
    // The token goes into the header as given, so the caller must pass type and token together, as
    // in "bearer uaa.a".
    r.Set("Authorization", uaa_token);
    // With the empty target the body of a successful answer is not parsed, so it need not be JSON.
    return SendRequest<UAAError>(client_, r, {}, kInvalidTokenCode);
  }

 private:
  common::Result<Token> GetToken(const Params& params) {
    auto r = common::rest::PostRequest(config_.UAAEndpoint + "/oauth/token");
    // The client has no secret, so the credentials are "cf:", which gives the header "Basic Y2Y6".
    r.Set("Authorization", common::rest::BasicAuthorization(kClientID, ""));
    r.Field("scope", "");
    for (const auto& [key, value] : params) r.Field(key, value);

    common::Result<Token> out;
    out.Err =
        SendRequest<UAAError>(client_, r, common::rest::Target::JSON(out.Value), kInvalidTokenCode);
    // A failure can come after some fields were already filled in; the reset keeps the rule that
    // an error comes with an empty token.
    if (out.Err) out.Value = {};
    return out;
  }

  UAAConfig config_;
  common::rest::Client client_;
};

}  // namespace

std::unique_ptr<UAARepository> NewUAARepository(UAAConfig config, common::rest::Client client) {
  return std::make_unique<RestUAARepository>(std::move(config), std::move(client));
}

}  // namespace auth
