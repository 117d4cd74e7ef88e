#include "common/rest/trace_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "common/rest/url_values.hpp"
#include "common/unicode_case.hpp"
#include "common/write_all.hpp"

namespace common::rest {
namespace {

// Values of these members are hidden at any depth of a JSON document.
constexpr std::string_view kCredentialNames[] = {
    "password",          "passcode",      "apikey",           "access_token",
    "refresh_token",     "uaa_token",     "iam_token",        "connect_to_iam_token",
    "uaa_refresh_token", "client_secret", "uaa_client_secret"};

constexpr std::string_view kCredentialHeaders[] = {"authorization", "proxy-authorization",
                                                   "x-auth-token", "cookie", "set-cookie"};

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
  return decoded.err ? std::string(text) : std::move(decoded.value);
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

bool IsCredentialName(std::string_view name) {
  const std::string lower = common::ToLower(name);
  for (const std::string_view n : kCredentialNames) {
    if (lower == n) return true;
  }
  return false;
}

bool IsCredentialHeader(std::string_view name) {
  const std::string lower = common::ToLower(name);
  for (const std::string_view n : kCredentialHeaders) {
    if (lower == n) return true;
  }
  return false;
}

TraceLog::TraceLog(int fd, bool owned) : fd_(fd), owned_(owned) {}

TraceLog::~TraceLog() {
  if (owned_ && fd_ >= 0) ::close(fd_);
}

void TraceLog::AddSecret(std::string_view secret) {
  if (secret.size() < 4) return;
  std::lock_guard<std::mutex> lock(lock_);
  for (const std::string& known : secrets_) {
    if (known == secret) return;
  }
  secrets_.emplace_back(secret);
  // Longest first, so that a secret containing another is hidden whole.
  std::sort(secrets_.begin(), secrets_.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

void HideAll(std::string& text, std::string_view secret) {
  if (secret.empty()) return;
  size_t at = 0;
  while ((at = text.find(secret, at)) != std::string::npos) {
    text.replace(at, secret.size(), kPrivateDataHidden);
    at += sizeof(kPrivateDataHidden) - 1;
  }
}

std::string TraceLog::HideSecrets(std::string_view text) const {
  std::string out(text);
  std::lock_guard<std::mutex> lock(lock_);
  for (const std::string& secret : secrets_) HideAll(out, secret);
  return out;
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
  auto doc = nlohmann::ordered_json::parse(body, nullptr, false);
  if (!doc.is_discarded() && (doc.is_object() || doc.is_array())) {
    HideMembers(doc, found);
    out = doc.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  } else if (LooksLikeForm(body)) {
    out = HideFormFields(body, found);
  } else {
    out = std::string(body);
  }
  for (const std::string& f : found) AddSecret(f);
  return HideSecrets(out);
}

void TraceLog::Write(std::string_view entry) {
  std::lock_guard<std::mutex> lock(lock_);
  // A trace that cannot be written never stops the command.
  (void)common::WriteAll(fd_, entry);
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
  return {std::make_shared<TraceLog>(fd, true), {}};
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
