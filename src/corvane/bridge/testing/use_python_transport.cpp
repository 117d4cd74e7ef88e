// Linked into a test program, makes the carried interpreter the transport of
// its REST client, as the program's start does.
#include "corvane/bridge/python_http_client.hpp"

namespace {

const bool python_transport_set = [] {
  common::rest::SetDefaultHTTPClient(corvane::NewPythonHTTPClient());
  return true;
}();

}  // namespace
