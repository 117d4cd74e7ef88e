// The trace of a command's HTTP traffic, with every credential hidden.
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "common/rest/hiding_rules.hpp"
#include "common/rest/secret_forms.hpp"

namespace common::rest {

/// What the trace shows in place of every credential.
inline constexpr const char* kPrivateDataHidden = hiding::kHidden;

/// The trace of a command's HTTP traffic, written to standard error or
/// appended to a file the user named, with every credential hidden. A trace
/// that cannot be written is dropped: it never fails the command.
class TraceLog {
 public:
  /// A log writing to `fd`, which it closes at the end when `owned`; `path`
  /// names the file in the one line that says it cannot be written.
  TraceLog(int fd, bool owned, std::string path = "");
  ~TraceLog();
  TraceLog(const TraceLog&) = delete;
  TraceLog& operator=(const TraceLog&) = delete;

  /// Hides `secret`, in any form it takes on the wire, wherever it appears
  /// from now on. A secret shorter than hiding::kFreeTextMinCharacters is
  /// hidden only where it stands: searched for in any text, it would hide
  /// words and dates and so tell what it is.
  void AddSecret(std::string_view secret);
  /// `text` with every known secret and the user information of URLs hidden.
  std::string HideSecrets(std::string_view text) const;
  /// The value of a header field as traced: a credential hidden (and what it
  /// carries added as secrets), a date as it is, anything else searched.
  std::string HideHeaderValue(std::string_view name, std::string_view value);
  /// `url` with its user information and credential query values hidden.
  std::string HideURL(std::string_view url);
  /// `body` with credential members of a JSON document (read as the token
  /// reader reads it) or fields of a form hidden, and every known secret;
  /// credential values found become secrets before anything is written. A
  /// body that starts like JSON or names a credential field but cannot be
  /// read whole is hidden whole.
  std::string HideBody(std::string_view body);
  /// Writes `entry` as it stands. The first write to a file that fails says
  /// so on standard error, once, and ends the trace.
  void Write(std::string_view entry);
  /// True when the log writes to standard error rather than a file.
  bool OnStandardError() const { return !owned_; }
  /// True once a write has failed: nothing more is traced.
  bool Failed() const;

 private:
  int fd_;
  bool owned_;
  std::string path_;
  bool failed_ = false;
  mutable std::mutex lock_;
  // Longest first, so that a secret that contains another is hidden whole.
  std::vector<SecretForms> secrets_;
};

/// The line that says the trace file at `path` cannot be used, for `reason`.
std::string CannotWriteTrace(std::string_view path, std::string_view reason);

/// True for header fields whose value is always hidden (credentials, cookies).
bool IsCredentialHeader(std::string_view name);
/// True for JSON members and form fields whose value is a credential.
bool IsCredentialName(std::string_view name);

/// Replaces every occurrence of `secret`, in any form it takes on the wire,
/// in `text` with kPrivateDataHidden (whatever its length).
void HideAll(std::string& text, std::string_view secret);

/// The log for the trace setting: none for "" or "false", standard error for
/// "true" (both in any letter case), otherwise appending to the file at that
/// path, created 0600. The error says why the file cannot be used: a symbolic
/// link, not a regular file, another user's file, or the system's reason.
common::Result<std::shared_ptr<TraceLog>> OpenTraceLog(const std::string& setting);

/// Makes clients made by NewClient() trace through `log` (null: no trace).
void SetTraceLog(std::shared_ptr<TraceLog> log);
/// The log set by SetTraceLog, or null.
std::shared_ptr<TraceLog> CurrentTraceLog();

}  // namespace common::rest
