// Test support: an HTTP server that answers what a test scripts and records
// what it receives.
#pragma once
#include <sys/types.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/testing/temp_dir.hpp"

namespace common::rest::testing {

/// What the server answers to the next request.
struct Answer {
  /// The status code.
  int Status = 200;
  /// Header lines besides Content-Length and Connection.
  std::vector<std::pair<std::string, std::string>> Headers;
  /// The body.
  std::string Body;
  /// Close the connection without answering.
  bool Drop = false;
  /// Announce more body bytes than are sent.
  bool ShortBody = false;
};

/// A request as the server received it.
struct Received {
  /// The method; empty when no request arrived.
  std::string Method;
  /// The request target: path and query.
  std::string Target;
  /// Header lines in the order received, names as sent.
  std::vector<std::pair<std::string, std::string>> Headers;
  /// The body, with a chunked transfer decoded.
  std::string Body;

  /// Every value of the header `name` (compared without regard to case).
  std::vector<std::string> Values(const std::string& name) const;
  /// The only value of `name`, or "<absent>" / "<repeated>".
  std::string Header(const std::string& name) const;
};

/// A recording HTTP server on 127.0.0.1, run as a child process (Debian's
/// python3). Each request must be announced with Expect before it is sent and
/// collected with Next after it was.
class RecordingServer {
 public:
  /// A plain HTTP server, or with `tls` an HTTPS server whose certificate
  /// is self-signed, so that no client trusts it.
  explicit RecordingServer(bool tls = false);
  ~RecordingServer();
  RecordingServer(const RecordingServer&) = delete;
  RecordingServer& operator=(const RecordingServer&) = delete;

  /// "http://127.0.0.1:<port>" followed by `path`.
  std::string URL(const std::string& path = "") const;
  /// The certificate of a TLS server, which trusts it when used as the trust store.
  std::string CertificateFile() const { return tls_dir_ ? tls_dir_->Path() + "/cert.pem" : ""; }
  /// True once the server listens.
  bool running() const { return port_ != 0; }
  /// Queues the answer to the next request.
  void Expect(const Answer& answer);
  /// The next request received; an empty method when none came in time.
  Received Next();

 private:
  pid_t pid_ = -1;
  int to_server_ = -1;
  int from_server_ = -1;
  int port_ = 0;
  std::string pending_;
  bool tls_ = false;
  std::unique_ptr<common::testing::TempDir> tls_dir_;
};

/// A port on 127.0.0.1 where nothing listens.
int ClosedPort();

}  // namespace common::rest::testing
