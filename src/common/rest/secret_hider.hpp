// What hides the credentials of a run in every text that leaves the program:
// the secrets met so far and the rules that find credentials by their names.
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/rest/hiding_rules.hpp"
#include "common/rest/secret_forms.hpp"

namespace common::rest {

/// What is shown in place of every credential.
inline constexpr const char* kPrivateDataHidden = hiding::kHidden;

/// The secrets known so far, hidden in any form they take on the wire, and the
/// rules that hide credentials where they stand (credential header fields,
/// JSON members and form fields, the user information of URLs). Credentials
/// found that way become secrets too. Safe to use from several threads.
class SecretHider {
 public:
  /// Hides `secret` wherever it appears from now on. A secret shorter than
  /// hiding::kFreeTextMinCharacters is hidden only where it stands: searched
  /// for in any text, it would hide words and dates and so tell what it is.
  void AddSecret(std::string_view secret);
  /// `text` with every known secret and the user information of URLs hidden.
  std::string HideSecrets(std::string_view text) const;
  /// The value of a header field as shown: a credential hidden (and what it
  /// carries added as secrets), anything else searched.
  std::string HideHeaderValue(std::string_view name, std::string_view value);
  /// `url` with its user information and credential query values hidden.
  std::string HideURL(std::string_view url);
  /// `body` with credential members of a JSON document (read as the token
  /// reader reads it) or fields of a form hidden, and every known secret;
  /// credential values found become secrets before anything is written. A
  /// body that starts like JSON or names a credential field but cannot be
  /// read whole is hidden whole.
  std::string HideBody(std::string_view body);
  /// HideBody for a body that is not a JSON object or array (a form, or text).
  std::string HideText(std::string_view body);

 private:
  mutable std::mutex lock_;
  // Longest first, so that a secret that contains another is hidden whole.
  std::vector<SecretForms> secrets_;
  // The bytes a form of any known secret can start with as it is, and with
  // the escapes too.
  bool starts_[256] = {};
  bool may_start_[256] = {};
};

/// The hider of this run, which every text the program writes out goes
/// through: its messages, the scripts' output and the trace.
const std::shared_ptr<SecretHider>& RunSecrets();

/// `text` with the run's secrets and the user information of URLs hidden.
std::string HideRunSecrets(std::string_view text);

/// Makes the credentials of the environment secrets of the run: the IAM
/// client's secret, its "id:secret" pair, and the user information of the
/// proxies (`HTTP_PROXY`, `HTTPS_PROXY`, `ALL_PROXY`, either case).
void AddEnvironmentSecrets(SecretHider& hider, std::string_view client_id,
                           std::string_view client_secret);

/// True for header fields whose value is always hidden (credentials, cookies).
bool IsCredentialHeader(std::string_view name);
/// True for JSON members and form fields whose value is a credential.
bool IsCredentialName(std::string_view name);

/// Replaces every occurrence of `secret`, in any form it takes on the wire,
/// in `text` with kPrivateDataHidden (whatever its length).
void HideAll(std::string& text, std::string_view secret);

}  // namespace common::rest
