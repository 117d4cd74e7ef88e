#include "auth/uaa_repository.hpp"

#include <map>

#include "common/rest/basic_auth.hpp"
#include "auth/send_request.hpp"

namespace auth {
namespace {

constexpr char kInvalidTokenCode[] = "invalid-token";
// The public Cloud Foundry command-line client: it has no secret.
constexpr char kClientID[] = "cf";

using Params = std::map<std::string, std::string>;

struct UAAError {
  std::string ErrorCode;
  std::string Description;

  static constexpr auto Fields() {
    using common::Key;
    return std::tuple{Key("error", &UAAError::ErrorCode),
                      Key("error_description", &UAAError::Description)};
  }
  const std::string& code() const { return ErrorCode; }
  const std::string& description() const { return Description; }
};

Params passwordTokenParams(const std::string& username, const std::string& password) {
  return {{"grant_type", "password"}, {"username", username}, {"password", password}};
}

Params ssoTokenParams(const std::string& passcode) {
  return {{"grant_type", "password"}, {"passcode", passcode}};
}

Params apiKeyTokenParams(const std::string& apiKey) {
  return passwordTokenParams("apikey", apiKey);
}

Params iamGrantTokenParams(const std::string& iamAccessToken) {
  return {{"grant_type", "iam_token"}, {"iam_token", iamAccessToken}};
}

class uaaRepository : public UAARepository {
 public:
  uaaRepository(UAAConfig config, common::rest::Client client)
      : config_(std::move(config)), client_(std::move(client)) {}

  common::Result<Token> AuthenticateAPIKey(const std::string& apiKey) override {
    return getToken(apiKeyTokenParams(apiKey));
  }

  common::Result<Token> AuthenticatePassword(const std::string& username,
                                             const std::string& password) override {
    return getToken(passwordTokenParams(username, password));
  }

  common::Result<Token> AuthenticatePasswordAndConnectIAM(
      const std::string& username, const std::string& password,
      const std::string& iamAccessToken) override {
    Params params = passwordTokenParams(username, password);
    params["connect_to_iam_token"] = iamAccessToken;
    return getToken(params);
  }

  common::Result<Token> AuthenticateSSO(const std::string& passcode) override {
    return getToken(ssoTokenParams(passcode));
  }

  common::Result<Token> AuthenticateSSOAndConnectIAM(const std::string& passcode,
                                                     const std::string& iamAccessToken) override {
    Params params = ssoTokenParams(passcode);
    params["connect_to_iam_token"] = iamAccessToken;
    return getToken(params);
  }

  common::Result<Token> AuthenticateWithIAMToken(const std::string& iamAccessToken) override {
    return getToken(iamGrantTokenParams(iamAccessToken));
  }

  common::Result<Token> RefreshToken(const std::string& refreshToken) override {
    return getToken({{"grant_type", "refresh_token"}, {"refresh_token", refreshToken}});
  }

  common::Error DisconnectIAM(const std::string& uaaToken) override {
    auto r = common::rest::PostRequest(config_.UAAEndpoint + "/oauth/token/disconnect");
    r.Set("Authorization", uaaToken);
    return sendRequest<UAAError>(client_, r, {}, kInvalidTokenCode);
  }

 private:
  common::Result<Token> getToken(const Params& params) {
    auto r = common::rest::PostRequest(config_.UAAEndpoint + "/oauth/token");
    r.Set("Authorization", common::rest::BasicAuthorization(kClientID, ""));
    r.Field("scope", "");
    for (const auto& [key, value] : params) r.Field(key, value);

    common::Result<Token> out;
    out.err = sendRequest<UAAError>(client_, r, common::rest::Target::JSON(out.value), kInvalidTokenCode);
    if (out.err) out.value = {};
    return out;
  }

  UAAConfig config_;
  common::rest::Client client_;
};

}  // namespace

std::unique_ptr<UAARepository> NewUAARepository(UAAConfig config, common::rest::Client client) {
  return std::make_unique<uaaRepository>(std::move(config), std::move(client));
}

}  // namespace auth
