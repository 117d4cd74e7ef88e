#include "corvane/login_renewal.hpp"

#include "common/rest/secret_hider.hpp"
#include "common/strings.hpp"
#include "config/token_expiry.hpp"

namespace corvane {
namespace {

constexpr size_t kReasonLimit = 300;

// The access token without its type word, as it travels in requests.
std::string_view Bare(std::string_view iam_token) {
  const size_t blank = iam_token.find(' ');
  return blank == std::string_view::npos ? iam_token : iam_token.substr(blank + 1);
}

}  // namespace

bool NeedsRenewal(std::string_view iam_token, std::string_view refresh_token, int64_t now) {
  return !iam_token.empty() && !refresh_token.empty() && config::ExpiresSoon(iam_token, now);
}

std::string RenewalFailure(std::string_view reason, std::string_view iam_token,
                           std::string_view refresh_token) {
  // The tokens in any form a server may repeat them in, every other secret
  // of the run (the IAM client's), and the user information of an endpoint
  // that a transport's words quote.
  std::string text = common::rest::HideRunSecrets(reason);
  common::rest::HideAll(text, refresh_token);
  common::rest::HideAll(text, Bare(iam_token));
  // A server's words, on one line and free of terminal controls.
  for (char& c : text) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  text = common::EscapeControls(text);
  if (text.size() > kReasonLimit) {
    size_t cut = kReasonLimit;
    // Not in the middle of a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
    text += "...";
  }
  return "The expired login could not be renewed: " + text + "\n";
}

std::string TokenForTheRun(plugin::PluginContext& context, std::FILE* err, int64_t now) {
  const std::string stored = context.IAMToken();
  const std::string refresh = context.IAMRefreshToken();
  if (!NeedsRenewal(stored, refresh, now)) return stored;
  const common::Result<std::string> renewed = context.RefreshIAMToken();
  if (!renewed.Err) return renewed.Value;
  std::fputs(RenewalFailure(renewed.Err.Message(), stored, refresh).c_str(), err);
  std::fflush(err);
  return stored;
}

}  // namespace corvane
