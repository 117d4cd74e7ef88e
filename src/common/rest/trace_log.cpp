#include "common/rest/trace_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <span>

#include "common/base64.hpp"
#include "common/json_fields.hpp"
#include "common/json_write.hpp"
#include "common/rest/url_values.hpp"
#include "common/strings.hpp"
#include "common/unicode_case.hpp"
#include "common/write_all.hpp"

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

std::string Reason(int err) {
  std::string text = std::strerror(err);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] + 32);
  return text;
}

std::mutex& CurrentLock() {
  static std::mutex m;
  return m;
}

std::shared_ptr<TraceLog>& Current() {
  static std::shared_ptr<TraceLog> log;
  return log;
}

}  // namespace

bool IsCredentialName(std::string_view name) { return IsOneOf(name, hiding::kCredentialNames); }

bool IsCredentialHeader(std::string_view name) { return IsOneOf(name, hiding::kCredentialHeaders); }

std::string CannotWriteTrace(std::string_view path, std::string_view reason) {
  return "Cannot write the trace to " + std::string(path) + ": " + std::string(reason) +
         "; the command runs without it.\n";
}

TraceLog::TraceLog(int fd, bool owned, std::string path)
    : fd_(fd), owned_(owned), path_(std::move(path)) {}

TraceLog::~TraceLog() {
  if (owned_ && fd_ >= 0) ::close(fd_);
}

void TraceLog::AddSecret(std::string_view secret) {
  if (CharacterCount(secret) < hiding::kFreeTextMinCharacters) return;
  std::lock_guard<std::mutex> lock(lock_);
  for (const SecretForms& known : secrets_) {
    if (known.Secret() == secret) return;
  }
  secrets_.emplace_back(secret);
  std::stable_sort(secrets_.begin(), secrets_.end(), [](const auto& a, const auto& b) {
    return a.Secret().size() > b.Secret().size();
  });
}

void HideAll(std::string& text, std::string_view secret) {
  if (secret.empty()) return;
  text = SecretForms(secret).HideIn(text, kPrivateDataHidden);
}

std::string TraceLog::HideSecrets(std::string_view text) const {
  // User information first: a password hidden inside it would leave the user name.
  std::string out = HideUserInformation(text, kPrivateDataHidden);
  std::lock_guard<std::mutex> lock(lock_);
  for (const SecretForms& secret : secrets_) out = secret.HideIn(out, kPrivateDataHidden);
  return out;
}

std::string TraceLog::HideHeaderValue(std::string_view name, std::string_view value) {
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
  // A common secret must not turn a date into a hint.
  if (IsOneOf(name, hiding::kDateHeaders)) return std::string(value);
  return HideSecrets(value);
}

std::string TraceLog::HideURL(std::string_view url) {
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

std::string TraceLog::HideBody(std::string_view body) {
  std::vector<std::string> found;
  std::string out;
  // The reader the tokens are taken with: whatever it takes, it is hidden from.
  auto doc = common::Parse(body);
  if (!doc.Err && (doc.Value.is_object() || doc.Value.is_array())) {
    HideMembers(doc.Value, found);
    out = common::ToString(doc.Value);
  } else if (LooksLikeForm(body)) {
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

void TraceLog::Write(std::string_view entry) {
  std::lock_guard<std::mutex> lock(lock_);
  if (failed_) return;
  // A trace that cannot be written never stops the command. What a server
  // sent must not act on the terminal that shows it.
  if (common::WriteAll(fd_, common::EscapeControls(entry))) return;
  const int err = errno;
  failed_ = true;
  // On standard error there is nowhere to say so.
  if (!owned_) return;
  (void)common::WriteAll(STDERR_FILENO, CannotWriteTrace(path_, Reason(err)));
}

bool TraceLog::Failed() const {
  std::lock_guard<std::mutex> lock(lock_);
  return failed_;
}

common::Result<std::shared_ptr<TraceLog>> OpenTraceLog(const std::string& setting) {
  const std::string lower = common::ToLower(setting);
  if (lower.empty() || lower == "false") return {nullptr, {}};
  if (lower == "true") return {std::make_shared<TraceLog>(STDERR_FILENO, false), {}};

  // The trace holds the requests of the command: it is appended only to a
  // regular file of the user's own, never through a link to somewhere else.
  struct stat st {};
  if (::lstat(setting.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) return {nullptr, common::Error("it is a symbolic link")};
    if (!S_ISREG(st.st_mode)) return {nullptr, common::Error("it is not a regular file")};
    if (st.st_uid != ::geteuid()) return {nullptr, common::Error("it belongs to another user")};
  }
  // Non-blocking, so that a FIFO put there meanwhile cannot hold the command.
  const int fd = ::open(setting.c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) {
    const int err = errno;
    if (err == ELOOP) return {nullptr, common::Error("it is a symbolic link")};
    return {nullptr, common::Error(Reason(err))};
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    return {nullptr, common::Error("it is not a regular file of this user")};
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return {std::make_shared<TraceLog>(fd, true, setting), {}};
}

void SetTraceLog(std::shared_ptr<TraceLog> log) {
  std::lock_guard<std::mutex> lock(CurrentLock());
  Current() = std::move(log);
}

std::shared_ptr<TraceLog> CurrentTraceLog() {
  std::lock_guard<std::mutex> lock(CurrentLock());
  return Current();
}

}  // namespace common::rest
