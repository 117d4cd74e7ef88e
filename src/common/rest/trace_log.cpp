#include "common/rest/trace_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/strings.hpp"
#include "common/unicode_case.hpp"
#include "common/write_all.hpp"

namespace common::rest {
namespace {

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

std::string CannotWriteTrace(std::string_view path, std::string_view reason) {
  return "Cannot write the trace to " + std::string(path) + ": " + std::string(reason) +
         "; the command runs without it.\n";
}

TraceLog::TraceLog(int fd, bool owned, std::string path, std::shared_ptr<SecretHider> secrets)
    : fd_(fd),
      owned_(owned),
      path_(std::move(path)),
      secrets_(secrets ? std::move(secrets) : std::make_shared<SecretHider>()) {}

TraceLog::~TraceLog() {
  if (owned_ && fd_ >= 0) ::close(fd_);
}

void TraceLog::Write(std::string_view entry) {
  // The parts a rule hides are hidden already; the secrets they gave are
  // hidden in the rest too, the start line and the header names included.
  const std::string hidden = secrets_->HideSecrets(entry);
  std::lock_guard<std::mutex> lock(lock_);
  if (failed_) return;
  // A trace that cannot be written never stops the command. What a server
  // sent must not act on the terminal that shows it.
  if (common::WriteAll(fd_, common::EscapeControls(hidden))) return;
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
  if (lower == "true")
    return {std::make_shared<TraceLog>(STDERR_FILENO, false, "", RunSecrets()), {}};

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
  return {std::make_shared<TraceLog>(fd, true, setting, RunSecrets()), {}};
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
