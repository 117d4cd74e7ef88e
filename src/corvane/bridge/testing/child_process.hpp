// Test support: runs a function in a forked child and collects how it ended
// and what it wrote.
#pragma once
#include <functional>
#include <string>

namespace corvane::testing {

/// How a forked child ended and what it wrote.
struct ChildResult {
  /// True when the child exited (rather than being killed by a signal).
  bool Exited = false;
  /// Exit status, or the signal number when it did not exit.
  int Status = -1;
  /// Bytes written to standard output (everything, when combined).
  std::string Out;
  /// Bytes written to standard error (empty when combined).
  std::string Err;
};

/// Runs `body` in a forked child whose standard output and error are pipes
/// (one pipe for both when `combined`); the child exits with body's value.
ChildResult RunInChild(const std::function<int()>& body, bool combined = false);

}  // namespace corvane::testing
