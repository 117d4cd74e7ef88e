#include "common/rest/secret_hider.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <span>

#include "common/base64.hpp"
#include "common/environment.hpp"
#include "common/json_fields.hpp"
#include "common/json_write.hpp"
#include "common/rest/url_values.hpp"
#include "common/strings.hpp"
#include "common/unicode_case.hpp"

namespace common::rest {
namespace {

bool IsOneOf(std::string_view name, std::span<const std::string_view> names) {
  const std::string lower = common::ToLower(name);
  for (const std::string_view n : names) {
    if (lower == n) return true;
  }
  return false;
}

bool NamesACredential(std::string_view text) {
  const std::string lower = common::ToLower(text);
  for (const std::string_view name : hiding::kCredentialNames) {
    if (lower.find(name) != std::string::npos) return true;
  }
  return false;
}

bool StartsLikeJSON(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && (text[first] == '{' || text[first] == '[');
}

void HideMembers(nlohmann::ordered_json& value, std::vector<std::string>& found) {
  if (value.is_object()) {
    for (auto& [key, member] : value.items()) {
      if (IsCredentialName(key)) {
        if (member.is_string()) found.push_back(member.get<std::string>());
        member = kPrivateDataHidden;
      } else {
        HideMembers(member, found);
      }
    }
  } else if (value.is_array()) {
    for (auto& element : value) HideMembers(element, found);
  }
}

// A form field as sent, decoded; as sent when it does not decode.
std::string FormUnescape(std::string_view text) {
  auto decoded = QueryUnescape(text);
  return decoded.Err ? std::string(text) : std::move(decoded.Value);
}

// A URL's user information decoded as a URL's is: "+" stays itself.
std::string Unquote(std::string_view text) {
  std::string plus_kept;
  for (const char c : text) plus_kept += c == '+' ? std::string("%2B") : std::string(1, c);
  return FormUnescape(plus_kept);
}

// "a=1&b=2": each credential field's value hidden; its value, as sent and
// decoded, added to `found`.
std::string HideFormFields(std::string_view form, std::vector<std::string>& found) {
  std::string out;
  size_t start = 0;
  while (start <= form.size()) {
    size_t end = form.find('&', start);
    if (end == std::string_view::npos) end = form.size();
    const std::string_view field = form.substr(start, end - start);
    const size_t eq = field.find('=');
    if (start > 0) out += '&';
    if (eq != std::string_view::npos && IsCredentialName(FormUnescape(field.substr(0, eq)))) {
      found.emplace_back(field.substr(eq + 1));
      found.push_back(FormUnescape(field.substr(eq + 1)));
      out.append(field.substr(0, eq + 1));
      out += kPrivateDataHidden;
    } else {
      out.append(field);
    }
    start = end + 1;
  }
  return out;
}

bool LooksLikeForm(std::string_view body) {
  if (body.find('=') == std::string_view::npos) return false;
  for (const char c : body) {
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '{' || c == '"') return false;
  }
  return true;
}

// The user information of a URL ("scheme://user:password@host..."), or of
// a proxy written without its scheme; empty when it has none.
std::string_view UserInformation(std::string_view url) {
  const size_t scheme = url.find("://");
  const size_t begin = scheme == std::string_view::npos ? 0 : scheme + 3;
  const std::string_view rest = url.substr(begin);
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  const size_t at = authority.rfind('@');
  return at == std::string_view::npos ? std::string_view() : authority.substr(0, at);
}

}  // namespace

bool IsCredentialName(std::string_view name) { return IsOneOf(name, hiding::kCredentialNames); }

bool IsCredentialHeader(std::string_view name) { return IsOneOf(name, hiding::kCredentialHeaders); }

void HideAll(std::string& text, std::string_view secret) {
  if (secret.empty()) return;
  text = SecretForms(secret).HideIn(text, kPrivateDataHidden);
}

void SecretHider::AddSecret(std::string_view secret) {
  if (CharacterCount(secret) < hiding::kFreeTextMinCharacters) return;
  std::lock_guard<std::mutex> lock(lock_);
  for (const SecretForms& known : secrets_) {
    if (known.Secret() == secret) return;
  }
  secrets_.emplace_back(secret, hiding::kFreeTextMinCharacters);
  secrets_.back().MarkStartBytes(starts_);
  std::copy(std::begin(starts_), std::end(starts_), may_start_);
  may_start_['%'] = may_start_['\\'] = true;
  std::stable_sort(secrets_.begin(), secrets_.end(), [](const auto& a, const auto& b) {
    return a.Secret().size() > b.Secret().size();
  });
}

std::string SecretHider::HideSecrets(std::string_view text) const {
  // User information first: a password hidden inside it would leave the user name.
  std::string out = HideUserInformation(text, kPrivateDataHidden);
  std::lock_guard<std::mutex> lock(lock_);
  if (secrets_.empty()) return out;
  // Most texts hold no secret: one pass over them says so, however many
  // secrets and forms there are (a download's progress bar is drawn
  // thousands of times).
  bool found = false;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(out.data());
  const size_t size = out.size();
  for (size_t i = 0; i < size && !found; ++i) {
    while (i < size && !may_start_[bytes[i]]) ++i;
    if (i == size) break;
    const unsigned char c = bytes[i];
    if ((c == '%' || c == '\\') && !starts_[c] && !MayStartEscaped(out, i)) continue;
    for (const SecretForms& secret : secrets_) {
      if ((found = secret.StartsAt(out, i))) break;
    }
  }
  if (!found) return out;
  for (const SecretForms& secret : secrets_) out = secret.HideIn(out, kPrivateDataHidden);
  return out;
}

std::string SecretHider::HideHeaderValue(std::string_view name, std::string_view value) {
  if (IsCredentialHeader(name)) {
    // What the field carries may be repeated elsewhere: a token, or the
    // client's own secret inside Basic credentials.
    AddSecret(value);
    const size_t blank = value.find(' ');
    if (blank != std::string_view::npos) {
      const std::string_view credentials = value.substr(blank + 1);
      AddSecret(credentials);
      if (common::EqualFold(value.substr(0, blank), "basic")) {
        const auto decoded = common::Base64Decode(credentials);
        if (!decoded.Err) {
          AddSecret(decoded.Value);
          const size_t colon = decoded.Value.find(':');
          if (colon != std::string::npos) AddSecret(decoded.Value.substr(colon + 1));
        }
      }
    }
    return kPrivateDataHidden;
  }
  // Dates too: a secret short enough to be a word of one is never searched for.
  return HideSecrets(value);
}

std::string SecretHider::HideURL(std::string_view url) {
  std::string out(url);
  // User information between "//" and the first "@" of the authority.
  const size_t scheme = out.find("://");
  if (scheme != std::string::npos) {
    const size_t begin = scheme + 3;
    const size_t authority_end = out.find_first_of("/?#", begin);
    const size_t at =
        out.rfind('@', authority_end == std::string::npos ? std::string::npos : authority_end);
    if (at != std::string::npos && at >= begin) {
      // The password may be repeated elsewhere, as written or decoded.
      const std::string user_information = out.substr(begin, at - begin);
      const size_t colon = user_information.find(':');
      if (colon != std::string::npos) {
        const std::string password = user_information.substr(colon + 1);
        AddSecret(password);
        AddSecret(FormUnescape(password));
      }
      out.replace(begin, at - begin, kPrivateDataHidden);
    }
  }
  const size_t query = out.find('?');
  if (query != std::string::npos) {
    const size_t fragment = out.find('#', query);
    const size_t end = fragment == std::string::npos ? out.size() : fragment;
    std::vector<std::string> found;
    const std::string hidden =
        HideFormFields(std::string_view(out).substr(query + 1, end - query - 1), found);
    out.replace(query + 1, end - query - 1, hidden);
    for (const std::string& f : found) AddSecret(f);
  }
  return HideSecrets(out);
}

std::string SecretHider::HideBody(std::string_view body) {
  // The reader the tokens are taken with: whatever it takes, it is hidden from.
  auto doc = common::Parse(body);
  if (doc.Err || !(doc.Value.is_object() || doc.Value.is_array())) return HideText(body);
  std::vector<std::string> found;
  HideMembers(doc.Value, found);
  for (const std::string& f : found) AddSecret(f);
  return HideSecrets(common::ToString(doc.Value));
}

std::string SecretHider::HideText(std::string_view body) {
  std::vector<std::string> found;
  std::string out;
  if (LooksLikeForm(body)) {
    out = HideFormFields(body, found);
  } else if (StartsLikeJSON(body) || NamesACredential(body)) {
    // A document that cannot be read whole may hold credentials where
    // nothing can find them.
    return kPrivateDataHidden;
  } else {
    out = std::string(body);
  }
  for (const std::string& f : found) AddSecret(f);
  return HideSecrets(out);
}

const std::shared_ptr<SecretHider>& RunSecrets() {
  static const std::shared_ptr<SecretHider> hider = std::make_shared<SecretHider>();
  return hider;
}

std::string HideRunSecrets(std::string_view text) { return RunSecrets()->HideSecrets(text); }

void AddEnvironmentSecrets(SecretHider& hider, std::string_view client_id,
                           std::string_view client_secret) {
  hider.AddSecret(client_secret);
  hider.AddSecret(std::string(client_id) + ":" + std::string(client_secret));
  for (const char* name :
       {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"}) {
    const std::string proxy = common::EnvValue(name);
    const std::string_view user_information = UserInformation(proxy);
    if (user_information.empty()) continue;
    // As written, and as the proxy is sent it: decoded, in "user:password"
    // (whose Base64 is the Basic credentials).
    hider.AddSecret(user_information);
    const size_t colon = user_information.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view password = user_information.substr(colon + 1);
    hider.AddSecret(password);
    hider.AddSecret(Unquote(password));
    hider.AddSecret(Unquote(user_information.substr(0, colon)) + ":" + Unquote(password));
  }
}

}  // namespace common::rest
