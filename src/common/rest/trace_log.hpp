// The trace of a command's HTTP traffic, with every credential hidden.
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "common/rest/secret_hider.hpp"

namespace common::rest {

/// The trace of a command's HTTP traffic, written to standard error or
/// appended to a file the user named, with every credential hidden. A trace
/// that cannot be written is dropped: it never fails the command.
class TraceLog {
 public:
  /// A log writing to `fd`, which it closes at the end when `owned`; `path`
  /// names the file in the one line that says it cannot be written. It hides
  /// what `secrets` knows (a hider of its own when null).
  TraceLog(int fd, bool owned, std::string path = "",
           std::shared_ptr<SecretHider> secrets = nullptr);
  ~TraceLog();
  TraceLog(const TraceLog&) = delete;
  TraceLog& operator=(const TraceLog&) = delete;

  /// The hiding of the trace's texts (SecretHider says what each does).
  void AddSecret(std::string_view secret) { secrets_->AddSecret(secret); }
  std::string HideSecrets(std::string_view text) const { return secrets_->HideSecrets(text); }
  std::string HideHeaderValue(std::string_view name, std::string_view value) {
    return secrets_->HideHeaderValue(name, value);
  }
  std::string HideURL(std::string_view url) { return secrets_->HideURL(url); }
  std::string HideBody(std::string_view body) { return secrets_->HideBody(body); }
  /// Writes `entry` with every known secret hidden, wherever it stands in it
  /// (a reason phrase, a header's name). The first write to a file that
  /// fails says so on standard error, once, and ends the trace.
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
  std::shared_ptr<SecretHider> secrets_;
};

/// The line that says the trace file at `path` cannot be used, for `reason`.
std::string CannotWriteTrace(std::string_view path, std::string_view reason);

/// The log for the trace setting: none for "" or "false", standard error for
/// "true" (both in any letter case), otherwise appending to the file at that
/// path, created 0600; it hides the secrets of the run (RunSecrets). The error says why the file
/// cannot be used: a symbolic link, not a regular file, another user's file, or the system's
/// reason.
common::Result<std::shared_ptr<TraceLog>> OpenTraceLog(const std::string& setting);

/// Makes clients made by NewClient() trace through `log` (null: no trace).
void SetTraceLog(std::shared_ptr<TraceLog> log);
/// The log set by SetTraceLog, or null.
std::shared_ptr<TraceLog> CurrentTraceLog();

}  // namespace common::rest
