#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"

namespace common::rest {

/// What the trace shows in place of every credential.
inline constexpr char kPrivateDataHidden[] = "[PRIVATE DATA HIDDEN]";

/// The trace of a command's HTTP traffic, written to standard error or
/// appended to a file the user named, with every credential hidden. A trace
/// that cannot be written is dropped: it never fails the command.
class TraceLog {
 public:
  /// A log writing to `fd`, which it closes at the end when `owned`.
  TraceLog(int fd, bool owned);
  ~TraceLog();
  TraceLog(const TraceLog&) = delete;
  TraceLog& operator=(const TraceLog&) = delete;

  /// Hides `secret` wherever it appears from now on; texts shorter than 4
  /// bytes are not secrets worth hiding every occurrence of.
  void AddSecret(std::string_view secret);
  /// `text` with every known secret hidden.
  std::string HideSecrets(std::string_view text) const;
  /// `url` with its user information and credential query values hidden.
  std::string HideURL(std::string_view url);
  /// `body` with credential members of a JSON document or fields of a form
  /// hidden, and every known secret; credential values found become secrets.
  std::string HideBody(std::string_view body);
  /// Writes `entry` as it stands.
  void Write(std::string_view entry);
  /// True when the log writes to standard error rather than a file.
  bool OnStandardError() const { return !owned_; }

 private:
  int fd_;
  bool owned_;
  mutable std::mutex lock_;
  std::vector<std::string> secrets_;
};

/// True for header fields whose value is always hidden (credentials, cookies).
bool IsCredentialHeader(std::string_view name);
/// True for JSON members and form fields whose value is a credential.
bool IsCredentialName(std::string_view name);

/// Replaces every occurrence of `secret` in `text` with kPrivateDataHidden.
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
