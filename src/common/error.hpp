// Errors as values: `Error`, its kinds, and `Result`, a value with the error of
// the operation that made it.
#pragma once
#include <any>
#include <string>
#include <utility>

namespace common {

/// What kind of failure an error stands for, where a caller must tell kinds apart.
enum class ErrorKind {
  kGeneric,
  kPermissionDenied,  ///< the operating system refused access
  kNotExist,          ///< a file or directory is missing
  kNoSpace,           ///< the file system or the user's quota is full
  kRefusedLink,       ///< a symbolic link another user may have planted was not followed
  kTooLarge,          ///< a file is larger than its reader takes
};

/// An error value: operations return one beside their result. A
/// default-constructed Error means "no error". An error carries its message
/// and, where callers need it, a kind and a typed detail (for instance a
/// server's error response) that `As<T>()` recovers.
class Error {
 public:
  Error() = default;
  explicit Error(std::string message, ErrorKind kind = ErrorKind::kGeneric)
      : failed_(true), message_(std::move(message)), kind_(kind) {}

  /// An error whose message is `message` and which carries `detail`.
  template <typename T>
  static Error WithDetail(std::string message, T detail, ErrorKind kind = ErrorKind::kGeneric) {
    Error e(std::move(message), kind);
    e.detail_ = std::move(detail);
    return e;
  }

  /// True when this value holds an error.
  explicit operator bool() const { return failed_; }
  bool Ok() const { return !failed_; }

  /// The error's text, as the user sees it.
  const std::string& Message() const { return message_; }
  ErrorKind Kind() const { return kind_; }

  /// The typed detail, or nullptr when the error carries none of type T.
  template <typename T>
  const T* As() const {
    return std::any_cast<T>(&detail_);
  }

 private:
  bool failed_ = false;
  std::string message_;
  ErrorKind kind_ = ErrorKind::kGeneric;
  std::any detail_;
};

/// A value together with the error of the operation that produced it.
template <typename T>
struct Result {
  T Value{};
  Error Err;
};

}  // namespace common
