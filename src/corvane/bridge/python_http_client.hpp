// The transport of the program's REST client: every request goes out through
// the interpreter the program carries (its HTTP client, TLS stack and the
// machine's trust store, as the scripts find it).
#pragma once
#include <memory>

#include "common/rest/http_client.hpp"

namespace corvane {

/// A transport that sends through the carried interpreter, starting it at the
/// first request; programs that send nothing never start it.
std::shared_ptr<common::rest::HTTPClient> NewPythonHTTPClient();

}  // namespace corvane
