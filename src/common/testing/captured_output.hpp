// Test support: what a descriptor such as standard output was sent during a
// test.
#pragma once
#include <string>

namespace common::testing {

/// Sends a descriptor such as STDOUT_FILENO or STDERR_FILENO to a private
/// file for a scope, so that what the code under test writes there, by
/// stdio, iostreams or write(2), can be read back; the descriptor is
/// restored when the scope ends. When a check fails during the capture, the
/// captured text is passed on to the descriptor at the end.
class CapturedOutput {
 public:
  explicit CapturedOutput(int fd);
  ~CapturedOutput();
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;

  /// Everything written to the descriptor since the capture began.
  std::string Text() const;

 private:
  int fd_;
  bool failed_before_;
  int saved_ = -1;
  int file_ = -1;
};

}  // namespace common::testing
