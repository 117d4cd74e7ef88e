/*
 * Builds errors of the form "op path: reason" and sets the kind that callers test for, from an
 * errno value or for a file refused by type or size.
 */
#include "common/system_error.hpp"

#include <cerrno>
#include <cstring>

namespace common {

common::Error SystemError(const char* op, const std::string& path, int err) {
  std::string reason = std::strerror(err);
  // Lowers a first capital unless a second follows, so "Permission denied" becomes "permission
  // denied" and a leading acronym stays whole.
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z' &&
      !(reason.size() > 1 && reason[1] >= 'A' && reason[1] <= 'Z')) {
    reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
  }
  common::ErrorKind kind = common::ErrorKind::kGeneric;
  if (err == EACCES || err == EPERM) kind = common::ErrorKind::kPermissionDenied;
  if (err == ENOENT) kind = common::ErrorKind::kNotExist;
  return common::Error(std::string(op) + " " + path + ": " + reason, kind);
}

common::Error NotRegularFileError(const char* op, const std::string& path) {
  return common::Error(std::string(op) + " " + path + ": not a regular file");
}

common::Error TooLargeError(const char* op, const std::string& path, std::size_t cap) {
  constexpr std::size_t kMiB = 1 << 20;
  // 67108864 gives "64 MiB" and 1000 gives "1000 bytes"; 0 divides evenly too, but is shown as "0
  // bytes".
  const std::string limit = cap % kMiB == 0 && cap > 0 ? std::to_string(cap / kMiB) + " MiB"
                                                       : std::to_string(cap) + " bytes";
  return common::Error(std::string(op) + " " + path + ": larger than " + limit,
                       common::ErrorKind::kTooLarge);
}

}  // namespace common
