#include <mutex>

#include "common/rest/http_client.hpp"

namespace common::rest {
namespace {

std::mutex& DefaultMutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<HTTPClient>& Configured() {
  static std::shared_ptr<HTTPClient> client;
  return client;
}

// Asks for the configured transport at every request, so that clients made
// before it was set use it too.
class DefaultClient : public HTTPClient {
 public:
  common::Result<std::unique_ptr<HTTPResponse>> Send(const HTTPRequest& req) override {
    std::shared_ptr<HTTPClient> client;
    {
      std::lock_guard<std::mutex> lock(DefaultMutex());
      client = Configured();
    }
    // A program that forgot to set one says so instead of crashing.
    if (client == nullptr) return {nullptr, common::Error("no HTTP transport is set")};
    return client->Send(req);
  }
};

}  // namespace

std::shared_ptr<HTTPClient> DefaultHTTPClient() {
  static const std::shared_ptr<HTTPClient> client = std::make_shared<DefaultClient>();
  return client;
}

void SetDefaultHTTPClient(std::shared_ptr<HTTPClient> client) {
  std::lock_guard<std::mutex> lock(DefaultMutex());
  Configured() = std::move(client);
}

}  // namespace common::rest
