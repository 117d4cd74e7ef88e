// The Cloud Foundry store's interface, `CFConfig`, as the rest of the system
// uses it.
#pragma once
#include <string>

#include "config/organization_fields.hpp"
#include "config/space_fields.hpp"

namespace config {

/// The Cloud Foundry configuration as the rest of the system uses it.
class CFConfig {
 public:
  virtual ~CFConfig() = default;

  /// The targeted API (`Target`).
  virtual std::string APIEndpoint() = 0;
  virtual std::string APIVersion() = 0;
  /// `AuthorizationEndpoint`.
  virtual std::string AuthenticationEndpoint() = 0;
  /// Empties the UAA tokens, the organisation and the space; keeps the endpoints.
  virtual void ClearSession() = 0;
  virtual config::OrganizationFields CurrentOrganization() = 0;
  virtual config::SpaceFields CurrentSpace() = 0;
  virtual std::string DopplerEndpoint() = 0;
  /// True when both the API version and the target are set.
  virtual bool HasAPIEndpoint() = 0;
  /// True when the organisation has both a GUID and a name.
  virtual bool HasTargetedOrganization() = 0;
  /// True when the space has both a GUID and a name.
  virtual bool HasTargetedSpace() = 0;
  /// True when an access token is stored.
  virtual bool IsLoggedIn() = 0;
  virtual std::string LoggregatorEndpoint() = 0;
  /// `MinCLIVersion`.
  virtual std::string MinCFCLIVersion() = 0;
  /// `MinRecommendedCLIVersion`.
  virtual std::string MinRecommendedCFCLIVersion() = 0;
  virtual std::string RoutingAPIEndpoint() = 0;
  virtual std::string SSHOAuthClient() = 0;
  virtual void SetAPIEndpoint(const std::string& endpoint) = 0;
  virtual void SetAPIVersion(const std::string& version) = 0;
  virtual void SetAuthenticationEndpoint(const std::string& endpoint) = 0;
  virtual void SetDopplerEndpoint(const std::string& endpoint) = 0;
  virtual void SetLoggregatorEndpoint(const std::string& endpoint) = 0;
  virtual void SetMinCFCLIVersion(const std::string& version) = 0;
  virtual void SetMinRecommendedCFCLIVersion(const std::string& version) = 0;
  /// Replaces the organisation, quota included.
  virtual void SetOrganization(const config::OrganizationFields& org) = 0;
  virtual void SetRoutingAPIEndpoint(const std::string& endpoint) = 0;
  virtual void SetSSHOAuthClient(const std::string& client) = 0;
  virtual void SetSpace(const config::SpaceFields& space) = 0;
  virtual void SetUAAEndpoint(const std::string& endpoint) = 0;
  /// Saves the raw object; keys the record does not know are kept.
  virtual void SetUAARefreshToken(const std::string& token) = 0;
  /// Saves the raw object; keys the record does not know are kept.
  virtual void SetUAAToken(const std::string& token) = 0;
  /// `UaaEndpoint`.
  virtual std::string UAAEndpoint() = 0;
  /// `RefreshToken`.
  virtual std::string UAARefreshToken() = 0;
  /// `AccessToken`.
  virtual std::string UAAToken() = 0;
  /// Empties the target, API version and every endpoint.
  virtual void UnsetAPI() = 0;
  /// Claims of the stored UAA token; empty when it cannot be read.
  virtual std::string UserEmail() = 0;
  virtual std::string UserGUID() = 0;
  virtual std::string Username() = 0;
};

}  // namespace config
