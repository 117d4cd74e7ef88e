#include <mutex>

#include "common/rest/http_client.hpp"
#include "common/shared_module.hpp"

namespace common::rest {
namespace {

std::mutex& LoadMutex() {
  static std::mutex m;
  return m;
}

std::string& ConfiguredPath() {
  static std::string path;
  return path;
}

struct ModuleImage {
  std::string_view bytes;
  std::string spill_dir;
};

ModuleImage& ConfiguredImage() {
  static ModuleImage image;
  return image;
}

common::Result<common::SharedModule> OpenConfigured(const std::string& path) {
  if (!path.empty()) return common::SharedModule::Open(path);
  const ModuleImage& image = ConfiguredImage();
  if (!image.bytes.empty()) {
    return common::SharedModule::OpenImage(kTransportModuleName, image.bytes, image.spill_dir);
  }
  return common::SharedModule::OpenBesideProgram(kTransportModuleName);
}

// Forwards to the transport of the module, which it loads on first use.
class ModuleClient : public HTTPClient {
 public:
  explicit ModuleClient(std::string path) : path_(std::move(path)) {}

  common::Result<std::unique_ptr<HTTPResponse>> Send(const HTTPRequest& req) override {
    auto loaded = Load();
    if (loaded.err) return {nullptr, loaded.err};
    return loaded.value->Send(req);
  }

 private:
  common::Result<HTTPClient*> Load() {
    std::lock_guard<std::mutex> lock(LoadMutex());
    if (client_ != nullptr) return {client_, {}};
    // A failed load is tried again on the next request: the cause (a
    // missing file, a missing libcurl) may have been repaired meanwhile.
    auto module = OpenConfigured(path_.empty() ? ConfiguredPath() : path_);
    if (module.err) return {nullptr, Failure(module.err)};
    auto entry = module.value.Symbol(kNewHTTPClientSymbol);
    if (entry.err) return {nullptr, Failure(entry.err)};
    client_ = reinterpret_cast<NewHTTPClientFunc>(entry.value)();
    if (client_ == nullptr) return {nullptr, common::Error("cannot start the HTTP transport")};
    return {client_, {}};
  }

  static common::Error Failure(const common::Error& cause) {
    return common::Error("cannot load the HTTP transport: " + cause.Message());
  }

  std::string path_;
  // Owned by the module, which stays loaded until the process ends.
  HTTPClient* client_ = nullptr;
};

}  // namespace

std::shared_ptr<HTTPClient> DefaultHTTPClient() {
  static const std::shared_ptr<HTTPClient> client = std::make_shared<ModuleClient>("");
  return client;
}

std::shared_ptr<HTTPClient> NewModuleHTTPClient(std::string path) {
  return std::make_shared<ModuleClient>(std::move(path));
}

void SetTransportModulePath(std::string path) {
  std::lock_guard<std::mutex> lock(LoadMutex());
  ConfiguredPath() = std::move(path);
}

void SetTransportModuleImage(std::string_view image, std::string spill_dir) {
  std::lock_guard<std::mutex> lock(LoadMutex());
  ConfiguredImage() = {image, std::move(spill_dir)};
}

}  // namespace common::rest
