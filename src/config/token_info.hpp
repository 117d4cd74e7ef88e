// Claims read from the payload of a stored access token. Nothing is
// verified: no signature, no expiry. A token that cannot be read gives the
// empty record.
#pragma once
#include <string>
#include <string_view>

#include "common/json_fields.hpp"

namespace config {

/// The `account` claim of an IAM token.
struct AccountsInfo {
  std::string AccountID;
  std::string IMSAccountID;

  /// JSON layout.
  static constexpr auto Fields() {
    using common::Key;
    return std::tuple{Key("bss", &AccountsInfo::AccountID),
                      Key("ims", &AccountsInfo::IMSAccountID)};
  }
};

/// Claims of an IAM token.
struct IAMTokenInfo {
  std::string IAMID;
  std::string UserEmail;
  AccountsInfo Accounts;
  std::string Subject;
  std::string SubjectType;

  /// JSON layout.
  static constexpr auto Fields() {
    using common::Key;
    using I = IAMTokenInfo;
    return std::tuple{Key("iam_id", &I::IAMID), Key("email", &I::UserEmail),
                      Key("account", &I::Accounts), Key("sub", &I::Subject),
                      Key("sub_type", &I::SubjectType)};
  }
};

/// Claims of a UAA token.
struct UAATokenInfo {
  std::string Username;
  std::string Email;
  std::string UserGUID;

  /// JSON layout.
  static constexpr auto Fields() {
    using common::Key;
    using U = UAATokenInfo;
    return std::tuple{Key("user_name", &U::Username), Key("email", &U::Email),
                      Key("user_id", &U::UserGUID)};
  }
};

/// The claims of `token` ("bearer header.payload.signature" or the bare JWT).
IAMTokenInfo NewIAMTokenInfo(std::string_view token);
/// The claims of `token`.
UAATokenInfo NewUAATokenInfo(std::string_view token);

}  // namespace config
